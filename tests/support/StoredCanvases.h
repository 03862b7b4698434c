// Every picture of a picture file, read whole: what tests compare between two runs that should
// leave the same pictures.
#pragma once

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace StoredCanvases {

struct Canvas {
    int32_t width = -1, height = -1;
    std::vector<uint8_t> pixels;
    bool operator==(const Canvas&) const = default;
};

// The canvases of the picture file at that path (as LxPXTDatabase::Open takes it), by name,
// staged ones too; each is let go of once read. Empty when the file does not open.
inline std::map<std::string, Canvas> Read(const std::string& path, LxLocationId where)
{
    std::map<std::string, Canvas> out;
    LxPXTDatabase store;
    if (store.Open(path, where, true, false, 1, kLxPXTBudget) < 0)
        return out;
    PexaDataBase* db = store.GetDatabase(0);
    std::vector<std::string> names;
    if (auto* canvases = db->GetStream().FindClass(kPexaCanvasClassID))
        for (const auto& chunk : canvases->chunks)
            names.push_back(chunk->name);
    for (const std::string& name : names) {
        auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
        Canvas& read = out[name];
        read.width = canvas->GetWidth();
        read.height = canvas->GetHeight();
        canvas->Lock(1);
        if (const uint8_t* pixels = canvas->GetPixels())
            read.pixels.assign(pixels, pixels + size_t(read.width) * size_t(read.height) * 4);
        canvas->Unlock();
        canvas->PexaDBObject::Unlock();
        db->PurgeUnlocked(0);
    }
    return out;
}

}  // namespace StoredCanvases
