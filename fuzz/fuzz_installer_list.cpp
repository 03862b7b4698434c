// Reads arbitrary bytes as the installer's assets.txt: read from its file, parsed, and turned
// into picture names. The list is kept (it goes only once its dresses are installed), every
// dress gives its 25 names, every name's picture file lies in the dresses folder, a picture the
// list names is never told as one that no list names, and every title a parent reads is
// well-formed UTF-8 without controls, format characters or line and paragraph separators.
#include "engine/Core/PexaError.h"
#include "installer/AssetListFile.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDresses = "D:\\DATA\\General\\Dresses\\";

// The dresses folder, the game folder's DATA\General\Dresses on drive D:.
const std::string& DressesFolder()
{
    static const std::string folder = [] {
        const fs::path shm = "/dev/shm";
        std::string pattern = ((fs::is_directory(shm) ? shm : fs::temp_directory_path()) / "trn2-fuzz-list-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Kernel32Test::SetDriveRoot('D', pattern);
        static std::string scratch;  // removed when the run ends
        scratch = pattern;
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(scratch, ec); });
        fs::create_directories(pattern + "/DATA/General/Dresses");
        return pattern + "/DATA/General/Dresses/";
    }();
    return folder;
}

// Unicode's format characters (category Cf, Unicode 17.0), first and last of each range.
constexpr uint32_t kFormatCharacters[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Whether a title shows as it reads: well-formed UTF-8 (shortest forms, no surrogates, nothing
// past U+10FFFF), no C0 or C1 control or DEL, no format character (zero-width characters,
// direction marks, embeddings, overrides and isolates, the byte-order mark, the soft hyphen,
// tag characters and the others), no line or paragraph separator.
bool ShowsAsItReads(const std::string& title)
{
    for (size_t i = 0; i < title.size();) {
        const auto b = static_cast<unsigned char>(title[i]);
        const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > title.size())
            return false;
        uint32_t code = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(title[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = code << 6 | (c & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029)
            return false;
        for (const auto& range : kFormatCharacters)
            if (code >= range[0] && code <= range[1])
                return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = DressesFolder();
    if (size > size_t(CAssetListFile::kMaxListBytes))
        return 0;
    {
        std::ofstream out(folder + "assets.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CAssetListFile list(kDresses);
    if (!list.ReadAssetList() || list.Text().size() != size)
        std::abort();
    list.StripCarriageReturns();
    try {
        list.ParseAssetRecords();
    } catch (const PexaError&) {
        if (!list.Records().empty())
            std::abort();
    }
    list.BuildImageList();
    if (list.ImageNames().size() != list.Records().size() * size_t(CAssetListFile::kNamesPerRecord))
        std::abort();
    // No name holds a separator; the first four different ones are also mapped, as
    // the import opens them (mapping them all would make long lists crawl).
    std::set<std::string> mapped;
    std::vector<std::string> made;
    for (const std::string& name : list.ImageNames()) {
        if (name.find_first_of("/\\:") != std::string::npos)
            std::abort();
        if (mapped.size() >= 4 || !mapped.insert(name).second)
            continue;
        std::string posix;
        const std::string file = std::string(kDresses) + name + ".png";
        if (!Kernel32MapPath(file.c_str(), posix) || posix.compare(0, folder.size(), folder) != 0 ||
            posix.find('/', folder.size()) != std::string::npos) {
            std::fprintf(stderr, "picture %s maps to %s\n", file.c_str(), posix.c_str());
            std::abort();
        }
        if (std::ofstream(posix).good())
            made.push_back(posix);
    }
    std::vector<std::string> titles = list.RejectedTitles();
    for (size_t i = 0; i < list.Records().size(); ++i)
        titles.push_back(list.DressTitle(i));
    for (const std::string& title : titles)
        if (title.empty() || !ShowsAsItReads(title)) {
            std::fprintf(stderr, "a title a parent would not read as the list holds it: \"%s\"\n", title.c_str());
            std::abort();
        }
    // A picture that a dress of the list names is never counted among those no list names.
    if (list.PicturesInFolder("assets.txt") != 0) {
        std::fprintf(stderr, "a picture the list names is counted as named by no list\n");
        std::abort();
    }
    for (const std::string& file : made)
        fs::remove(file);
    if (!fs::exists(folder + "assets.txt"))
        std::abort();
    list.DeleteAssetList();
    return 0;
}
