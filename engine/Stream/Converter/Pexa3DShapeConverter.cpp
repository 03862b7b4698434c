/*
 * Chooses a reader for model text by peeking at its first bytes, runs it on a shape, and gives the
 * readers their shared helpers. ReadModel drives the flow: Create picks the converter, Parse does
 * the work, and the converter is gone when the call returns. The Fetch and Find helpers look names
 * up in the shape's own database and return locked objects that the caller must unlock. The text
 * helpers at the end never fail on bad numbers but fall back to 0 or to a limit.
 */
#include "engine/Stream/Converter/Pexa3DShapeConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Converter/PexaASEConverter.h"
#include "engine/Stream/Converter/PexaDXFConverter.h"
#include "engine/Stream/Converter/PexaXSIConverter.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr char kASEHeader[] = "*3DSMAX_ASCIIEXPORT";
constexpr char kXSIHeader[] = "xsi";

// Whether the stream's next bytes spell the header. The position is restored by the number
// of bytes actually read, so a short read near the end moves nothing either.
bool StartsWith(PexaStream& stream, const char* header)
{
    const int32_t n = int32_t(std::strlen(header));
    if (stream.GetSize() < n)
        return false;
    // The longer header, kASEHeader, has 19 characters; a header of more than 32 would overrun
    // this array.
    char bytes[32] = {};
    const int32_t got = stream.Read(bytes, n);
    if (got > 0)
        stream.Seek(-got, kPexaSeekCurrent);
    return got == n && std::memcmp(bytes, header, size_t(n)) == 0;
}

}  // namespace

Pexa3DShapeConverter::Pexa3DShapeConverter(PexaStream& stream, Pexa3DShape& shape)
    : fStream(stream), fShape(shape)
{
}

Pexa3DShapeConverter::~Pexa3DShapeConverter() = default;

void Pexa3DShapeConverter::Parse() {}

void Pexa3DShapeConverter::Finish() {}

Pexa3DShapeConverter* Pexa3DShapeConverter::Create(PexaStream& stream, Pexa3DShape& shape)
{
    // StartsWith puts the position back, so each test and then the converter itself begin at the
    // same byte. DXF has no test of its own and takes whatever is left, so a test for another
    // format must stand before it.
    if (StartsWith(stream, kASEHeader))
        return new (std::nothrow) PexaASEConverter(stream, shape);
    if (StartsWith(stream, kXSIHeader))
        return new (std::nothrow) PexaXSIConverter(stream, shape);
    return new (std::nothrow) PexaDXFConverter(stream, shape);
}

bool Pexa3DShapeConverter::ReadModel(Pexa3DShape& shape, PexaStream& stream)
{
    // The unique_ptr deletes the converter even when Parse throws. A true result means that a
    // reader ran, not that the text held any geometry.
    std::unique_ptr<Pexa3DShapeConverter> converter(Create(stream, shape));
    if (!converter)
        return false;
    converter->Parse();
    return true;
}

std::vector<uint8_t> Pexa3DShapeConverter::ReadWholeText()
{
    const int32_t size = std::max<int32_t>(fStream.GetSize(), 0);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        PEXA_THROW(kPexaErrOutOfMemory);
    }
    // The text ends where the stream's bytes do: a stream not read from its start holds fewer
    // bytes than its size.
    const int32_t got = size > 0 ? fStream.Read(buffer.data(), size) : 0;
    buffer.resize(size_t(std::max<int32_t>(got, 0)));
    return buffer;
}

PexaDataBase* Pexa3DShapeConverter::GetDataBase() const { return fShape.GetDataBase(); }

std::string Pexa3DShapeConverter::GetShapeName() const
{
    return fShape.IsLinked() ? fShape.GetChunk()->name : std::string();
}

Pexa3DMaterial* Pexa3DShapeConverter::FetchMaterial(const std::string& name, bool& created)
{
    PexaDataBase* db = GetDataBase();
    if (!db)
        PEXA_THROW(kPexaErrNullPointer);
    // Asked before GetOrCreateByName, because afterwards the name exists in either case and a new
    // material could not be told from an old one.
    const bool existed = db->ChunkExistsByName(kPexa3DMaterialClassID, name);
    PexaDBObject* object = db->GetOrCreateByName(kPexa3DMaterialClassID, name);
    auto* material = dynamic_cast<Pexa3DMaterial*>(object);
    if (!material) {
        // The lock that came with an object of the wrong class is given back before throwing, as
        // the caller never receives the object.
        if (object)
            object->Unlock();
        PEXA_THROW(kPexaErrBadFormat);
    }
    created = !existed;
    return material;
}

PexaCanvas* Pexa3DShapeConverter::FetchCanvas(const std::string& name)
{
    PexaDataBase* db = GetDataBase();
    if (!db)
        PEXA_THROW(kPexaErrNullPointer);
    PexaDBObject* object = db->GetOrCreateByName(kPexaCanvasClassID, name);
    auto* canvas = dynamic_cast<PexaCanvas*>(object);
    if (!canvas) {
        if (object)
            object->Unlock();
        PEXA_THROW(kPexaErrBadFormat);
    }
    return canvas;
}

// Tries the whole path, then the file name, then the name without its extension. For
// C:\maps\wood.bmp these are C:\maps\wood.bmp, wood.bmp and wood, and null comes back when none is
// held. Without a dot four places from the end, the file name is fetched outright, which creates
// the canvas when it is missing.
PexaCanvas* Pexa3DShapeConverter::FindTexture(const std::string& path)
{
    PexaDataBase* db = GetDataBase();
    if (path.empty() || !db)
        return nullptr;
    auto holds = [db](const std::string& name) { return db->ChunkExistsByName(kPexaCanvasClassID, name); };
    if (holds(path))
        return FetchCanvas(path);
    const size_t slash = path.find_last_of("\\/:");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (holds(file))
        return FetchCanvas(file);
    // The length and the extension dot are those of the whole path, so that C:\maps\wood
    // still names the canvas wood while a.b names nothing.
    if (path.size() < 5 || file.empty())
        return nullptr;
    if (path[path.size() - 4] != '.' || file.size() < 4)
        return FetchCanvas(file);
    // The test above ensures at least four characters, so the subtraction cannot wrap. A bare .bmp
    // leaves an empty stem, which names nothing.
    const std::string stem = file.substr(0, file.size() - 4);
    if (!stem.empty() && holds(stem))
        return FetchCanvas(stem);
    return nullptr;
}

// The qualified call takes the PexaDBObject lock itself, whatever Lock the shape's class may
// declare; the destructor pairs it with the same class's Unlock.
PexaShapeLock::PexaShapeLock(Pexa3DShape& shape) : fShape(shape) { fShape.PexaDBObject::Lock(); }

PexaShapeLock::~PexaShapeLock() { fShape.PexaDBObject::Unlock(); }

const std::string& PexaLongToString(int32_t value)
{
    // Two results used in one expression are the same string and show the later value, so copy the
    // first before calling again.
    static std::string text;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", long(value));
    text = digits;
    return text;
}

float PexaTextToFloat(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    return end == begin ? 0.0f : value;
}

int32_t PexaTextToLong(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Parsed as 64 bits because long has only 32 on Windows. The text 3000000000 arrives whole and
    // is then held at 2147483647, while 12abc gives 12.
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        return 0;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
