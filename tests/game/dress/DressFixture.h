// Small layer files made by the tests: resource databases of canvases named by key, each
// picture given by a function of its pixel position.
#pragma once

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Pixel = std::array<uint8_t, 4>;
using PixelFunction = std::function<Pixel(int32_t x, int32_t y)>;

struct TestPicture {
    std::string name;
    int32_t width;
    int32_t height;
    PixelFunction pixel;
};

inline void FillCanvas(PexaCanvas* canvas, int32_t width, int32_t height, const PixelFunction& pixel)
{
    canvas->SetSize(width, height, nullptr);
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, p += 4) {
            Pixel v = pixel(x, y);
            std::copy(v.begin(), v.end(), p);
        }
    canvas->Unlock();
}

// Writes a resource database file (a Windows path) holding the pictures.
inline void WritePictures(const std::string& path, const std::vector<TestPicture>& pictures)
{
    LxPXTDatabase list;
    int32_t index = list.Create(path, true);
    PexaDataBase* db = list.GetDatabase(index);
    for (const TestPicture& picture : pictures) {
        auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, picture.name));
        FillCanvas(canvas, picture.width, picture.height, picture.pixel);
        canvas->SetModified();
        canvas->Save();
        canvas->PexaDBObject::Unlock();
    }
}

inline Pixel PixelAt(PexaCanvas* canvas, int32_t x, int32_t y)
{
    canvas->Lock(1);
    const uint8_t* p = canvas->GetPixels() + (size_t(y) * size_t(canvas->GetWidth()) + size_t(x)) * 4;
    Pixel v{p[0], p[1], p[2], p[3]};
    canvas->Unlock();
    return v;
}

inline PixelFunction Solid(Pixel v)
{
    return [v](int32_t, int32_t) { return v; };
}

// Opaque inside the rectangle [left, right) x [top, bottom), transparent outside.
inline PixelFunction Box(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel v)
{
    return [=](int32_t x, int32_t y) {
        return (x >= left && x < right && y >= top && y < bottom) ? v : Pixel{0, 0, 0, 0};
    };
}
