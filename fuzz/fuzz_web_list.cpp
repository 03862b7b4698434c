// The dress list page on arbitrary bytes, from the wire to the records: the web client reads a
// body handed out in pieces of any size (with any status, and possibly breaking off) into its
// page file and reads it back, and the list parser turns it into records. The same bytes are
// also taken as a downloaded picture. The internet module is replaced by one that serves the
// input, so every run stays in this process.
//
// Input: byte 0 chooses the status and whether the transfer breaks off at its end, byte 1 the
// piece sizes; the rest is the body.
#include "game/database/CTrn2VdkDbase.h"
#include "game/web/CCmnInternet.h"
#include "game/web/SewingDownload.h"
#include "platform/win32/Kernel32Modules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Served {
    const uint8_t* body = nullptr;
    size_t size = 0;
    size_t position = 0;
    uint8_t pieceSeed = 0;
    DWORD status = 200;
    bool breaks = false;
} served;

int sessionToken;
int fileToken;

HINTERNET Open(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) { return &sessionToken; }
HINTERNET OpenUrl(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR)
{
    served.position = 0;
    return &fileToken;
}
BOOL SetOption(HINTERNET, DWORD, LPVOID, DWORD) { return TRUE; }
BOOL Close(HINTERNET) { return TRUE; }
BOOL Query(HINTERNET, DWORD, LPVOID buffer, LPDWORD length, LPDWORD)
{
    std::memcpy(buffer, &served.status, sizeof served.status);
    *length = sizeof served.status;
    return TRUE;
}
BOOL Read(HINTERNET, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    size_t left = served.size - served.position;
    // Pieces of 1 to 1023 bytes, changing with the position.
    size_t piece = 1 + (size_t(served.pieceSeed) * 131 + served.position * 7) % 1023;
    size_t n = std::min({left, piece, size_t(toRead)});
    std::memcpy(buffer, served.body + served.position, n);
    served.position += n;
    *read = DWORD(n);
    return !(n == 0 && served.breaks);
}

template <typename F>
FARPROC Export(F* fn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

class Settings : public CTrn2VdkDbase {
public:
    bool GetRessource(const std::string& name, std::string& value) override
    {
        value = name == "FtpPath" ? "/pics/" : "127.0.0.1";
        return true;
    }
};

std::string Folder()
{
    static std::string folder = [] {
        Kernel32RegisterModule("WinInet.dll", {{"InternetCloseHandle", Export(&Close)},
                                               {"InternetOpenUrlA", Export(&OpenUrl)},
                                               {"InternetSetOptionA", Export(&SetOption)},
                                               {"InternetOpenA", Export(&Open)},
                                               {"InternetReadFile", Export(&Read)},
                                               {"HttpQueryInfoA", Export(&Query)}});
        std::string pattern = "/tmp/trn2-fuzz-web-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

// Empty, or letters, digits, '_' and '-' with at most one dot that neither starts nor ends it.
bool PlainName(const std::string& name)
{
    if (name.empty())
        return true;
    if (name.size() > 255 || name.front() == '.' || name.back() == '.' || name.find('.') != name.rfind('.'))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

void CheckRecords(const CSewingDownload::ParseResult& result, size_t size)
{
    if (result.records.size() > size_t(CSewingDownload::kMaxRecords) || result.records.size() > size)
        std::abort();
    for (const auto& r : result.records)
        for (const std::string* name : {&r->Body1, &r->Body2, &r->Body3, &r->Body4, &r->Body5, &r->Body6,
                                        &r->PreviewFile, &r->ThumFile})
            if (!PlainName(*name))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string folder = Folder();
    if (size < 2)
        return 0;
    served.body = data + 2;
    served.size = size - 2;
    served.pieceSeed = data[1];
    served.status = (data[0] & 3) == 3 ? 404 : 200;
    served.breaks = (data[0] & 4) != 0;
    std::string body(reinterpret_cast<const char*>(served.body), served.size);
    bool whole = served.status == 200 && !served.breaks;

    Settings settings;
    CCmnInternet client(&settings);
    bool fetched = client.FetchPage(client.WebPageUrl());
    bool expected = whole && !body.empty() && body.find('\0') == std::string::npos &&
                    body.size() <= CCmnInternet::kMaxPageBytes;
    if (fetched != expected)
        std::abort();
    std::string text = client.ReadFetchedPage();
    if (text != (fetched ? body : std::string()))
        std::abort();
    CheckRecords(CSewingDownload::ParsePage(text), text.size());

    std::string local = folder + "/picture.png";
    bool downloaded = client.DownloadFile("p.png", local);
    bool picture = whole && body.size() >= 4 && body.compare(1, 3, "PNG") == 0 &&
                   body.size() <= CCmnInternet::kMaxFileBytes;
    struct stat st {};
    bool exists = stat(local.c_str(), &st) == 0;
    if (downloaded != picture || exists != downloaded || (exists && size_t(st.st_size) != body.size()))
        std::abort();
    unlink(local.c_str());
    // Nothing else is ever left in the folder: no temporary picture names.
    if (rmdir(folder.c_str()) != 0 || mkdir(folder.c_str(), 0700) != 0)
        std::abort();
    return 0;
}
