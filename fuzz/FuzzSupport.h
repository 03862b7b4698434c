// Pieces the fuzz targets share: reading bytes as class data and back, and reading bytes as a
// picture through one of the canvas readers.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter_test.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzSupport {

// The bytes an object writes as its class data.
template <class T>
std::vector<uint8_t> Written(T& object)
{
    PexaMemoryStream out;
    object.WriteClassData(out);
    std::vector<uint8_t> bytes(size_t(out.GetSize()));
    out.Seek(0, kPexaSeekStart);
    out.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Reads the bytes as the object's class data and says whether they read. Damaged data must
// leave nothing half-read: after a failure isEmpty(object) has to hold.
template <class T, class IsEmpty>
bool Read(T& object, const uint8_t* data, size_t size, IsEmpty isEmpty)
{
    PexaMemoryStream in;
    in.Write(data, int32_t(size));
    in.Seek(0, kPexaSeekStart);
    try {
        object.ReadClassData(in);
    } catch (const PexaError&) {
        if (!isEmpty(object))
            __builtin_trap();
        return false;
    }
    return true;
}

// Reads every pixel's bytes here and there, so a canvas left with too little memory shows.
inline void TouchPixels(PexaCanvas& canvas)
{
    if (canvas.GetWidth() == 0 || canvas.GetHeight() == 0)
        return;
    canvas.Lock(kPexaLockRead);
    const uint8_t* p = canvas.GetPixels();
    const size_t n = size_t(canvas.GetWidth()) * size_t(canvas.GetHeight()) * 4;
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < n; i += 61)
        sum = sum + p[i];
    sum = sum + p[n - 1];
    canvas.Unlock();
}

// Reads arbitrary bytes as a picture through Reader. The first four bytes stand for the
// signature the reader factory has already checked, so mutations of them still reach the
// decoder. Whatever happens, the canvas is left unlocked with all its pixels readable.
template <class Reader>
int ReadPicture(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    PexaCanvasConverterTest::SetPixelLimit(1 << 18);
    PexaMemoryStream stream;
    stream.Write(data, int32_t(size));
    stream.Seek(4, kPexaSeekStart);
    PexaCanvas canvas;
    try {
        Reader reader(stream, canvas);
        reader.Convert();
    } catch (const PexaError&) {
    }
    if (canvas.GetLockCount() != 0)
        __builtin_trap();
    TouchPixels(canvas);
    return 0;
}

}  // namespace FuzzSupport
