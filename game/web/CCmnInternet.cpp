/*
 * Fetches pages and pictures over HTTP through functions looked up in the internet module at run
 * time. Construction loads the module and copies the settings; a transfer then runs through
 * OpenUrl, which opens the session and checks the status, and a read loop that writes to a
 * temporary file. The result is kept only after the body has passed its checks and the file has
 * closed without error. The session handle and the time-out flag are shared by all transfers of a
 * client, so each one overwrites the outcome of the last. Opening the browser goes through the
 * shell and needs no session.
 */
#include "game/web/CCmnInternet.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "game/database/CTrn2Database.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Shell32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char kGameDatabase[] = "Data\\General\\LxData.vdb";

template <typename T>
T Lookup(HMODULE module, const char* name)
{
    // A module that did not load or a missing export both give null, so the pointers must be
    // tested before use. The step through void (*)() is there for the cast between unlike function
    // types.
    return module ? reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than offered: if 600 of 1000 go out, the loop comes back for
        // the other 400. A call interrupted by a signal is repeated.
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A file made by mkstemp from the template; the descriptor is closed and the file removed when
// it is not kept.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;

    explicit TempFile(std::string pattern) : path(std::move(pattern))
    {
        // mkstemp writes the chosen name over the six X's in path itself. On failure path is
        // cleared, so the destructor has nothing to remove.
        fd = mkstemp(path.data());
        if (fd < 0)
            path.clear();
    }
    ~TempFile()
    {
        if (fd >= 0)
            close(fd);
        if (!keep && !path.empty())
            unlink(path.c_str());
    }
    bool Close()
    {
        // The result counts, because a write error may be reported only at close. Resetting fd
        // keeps the destructor from closing the descriptor a second time.
        int result = close(fd);
        fd = -1;
        return result == 0;
    }
};

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so folder is not empty when its last character
    // is read.
    std::string folder = dir && *dir ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

CCmnInternet::CCmnInternet()
{
    LoadModule();
    // Needed only while the settings are copied; it is destroyed when the constructor ends.
    auto database = std::make_unique<CTrn2Database>(kGameDatabase, kLxSearchPath);
    ReadSettings(*database);
}

CCmnInternet::CCmnInternet(CTrn2VdkDbase* database)
{
    LoadModule();
    // Without a database all settings stay empty.
    if (database)
        ReadSettings(*database);
}

CCmnInternet::~CCmnInternet()
{
    // The session has to go before the module is freed, because the closing function lies inside
    // that module.
    CloseSession();
    DropPage();
    if (fModule)
        FreeLibrary(fModule);
}

void CCmnInternet::LoadModule()
{
    fModule = LoadLibraryA(kWinInetModuleName);
    fInternetCloseHandle = Lookup<InternetCloseHandle_t>(fModule, "InternetCloseHandle");
    fInternetOpenUrlA = Lookup<InternetOpenUrlA_t>(fModule, "InternetOpenUrlA");
    fInternetSetOptionA = Lookup<InternetSetOptionA_t>(fModule, "InternetSetOptionA");
    fInternetOpenA = Lookup<InternetOpenA_t>(fModule, "InternetOpenA");
    fInternetReadFile = Lookup<InternetReadFile_t>(fModule, "InternetReadFile");
    fFtpGetFileA = Lookup<FtpGetFileA_t>(fModule, "FtpGetFileA");
    fInternetConnectA = Lookup<InternetConnectA_t>(fModule, "InternetConnectA");
    fHttpQueryInfoA = Lookup<HttpQueryInfoA_t>(fModule, "HttpQueryInfoA");
}

void CCmnInternet::ReadSettings(CTrn2VdkDbase& database)
{
    // A missing row leaves its setting empty.
    database.GetRessource("FtpSite", fFtpSite);
    database.GetRessource("FtpPath", fFtpPath);
    database.GetRessource("Username", fUsername);
    database.GetRessource("Password", fPassword);
    database.GetRessource("Client", fClient);
    database.GetRessource("WebSite", fWebSite);
    database.GetRessource("PathToWebPage", fPathToWebPage);
}

bool CCmnInternet::OpenSession()
{
    // These four functions are required. The option and status functions are not checked here:
    // without the first the module's own time-outs apply, and without the second OpenUrl fails.
    if (!fInternetOpenA || !fInternetOpenUrlA || !fInternetReadFile || !fInternetCloseHandle)
        return false;
    if (!fOpen) {
        fInternet = fInternetOpenA(fClient.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        if (!fInternet)
            return false;
        fOpen = true;
    }
    if (fInternetSetOptionA) {
        // Set on each call, also for a session that was already open, so a changed time-out takes
        // effect.
        for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
            DWORD value = fTimeoutMs;
            fInternetSetOptionA(fInternet, option, &value, sizeof value);
        }
    }
    return true;
}

void CCmnInternet::CloseSession()
{
    if (fInternet && fInternetCloseHandle)
        fInternetCloseHandle(fInternet);
    fInternet = nullptr;
    fOpen = false;
}

std::string CCmnInternet::WebPageUrl() const
{
    return "http://" + fWebSite + fPathToWebPage;
}

std::string CCmnInternet::PictureUrl(std::string_view remoteName) const
{
    // Only the name is escaped, so slashes in the folder path survive. No separator is added: the
    // path setting must bring its own leading and trailing slash.
    return "http://" + fFtpSite + fFtpPath + EscapeName(remoteName);
}

std::string CCmnInternet::EscapeName(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // Unsigned, because a negative char would give a wrong index into kHex.
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes "%20", and a slash, 0x2F, becomes "%2F".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

HINTERNET CCmnInternet::OpenUrl(const std::string& url)
{
    fTimedOut = false;
    if (!OpenSession() || !fInternet)
        return nullptr;
    HINTERNET file = fInternetOpenUrlA(fInternet, url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT, 0);
    if (!file) {
        // Read before CloseSession, whose own calls could replace the last error.
        fTimedOut = GetLastError() == ERROR_INTERNET_TIMEOUT;
        CloseSession();
        return nullptr;
    }
    // An error page is no page: without the status the answer cannot be trusted either.
    DWORD status = 0;
    DWORD length = sizeof status;
    // The number flag makes the module store the status as a DWORD instead of text. Any 2xx
    // passes; 404 ends here.
    if (!fHttpQueryInfoA ||
        !fHttpQueryInfoA(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) ||
        status < 200 || status >= 300) {
        fInternetCloseHandle(file);
        CloseSession();
        return nullptr;
    }
    // On success the session stays open: the caller must close this handle and then call
    // CloseSession.
    return file;
}

void CCmnInternet::DropPage()
{
    if (!fPageFile.empty())
        unlink(fPageFile.c_str());
    fPageFile.clear();
}

bool CCmnInternet::TestConnection()
{
    // A successful test also leaves the page ready for ReadFetchedPage.
    return FetchPage(WebPageUrl());
}

bool CCmnInternet::FetchPage(const std::string& url)
{
    // The old page goes first, so a failed fetch cannot leave an earlier page to be read as the
    // new one.
    DropPage();
    HINTERNET file = OpenUrl(url);
    if (!file)
        return false;
    TempFile page(TempFolder() + "trn2-page-XXXXXX");
    bool ok = page.fd >= 0;
    size_t total = 0;
    char buffer[kReadPiece + 1];
    while (ok) {
        DWORD read = 0;
        // A count above the piece size would run past the data asked for, so it is treated as a
        // failure, though not as a time-out.
        if (!fInternetReadFile(file, buffer, kReadPiece, &read) || read > kReadPiece) {
            fTimedOut = read <= kReadPiece && GetLastError() == ERROR_INTERNET_TIMEOUT;
            ok = false;
            break;
        }
        // A successful read of zero bytes marks the end of the body.
        if (read == 0)
            break;
        total += read;
        // The total is checked before the piece is written, so the file does not grow past
        // kMaxPageBytes, 1048576 bytes.
        if (total > kMaxPageBytes || std::memchr(buffer, 0, read) != nullptr ||
            !WriteAll(page.fd, reinterpret_cast<unsigned char*>(buffer), read))
            ok = false;
    }
    fInternetCloseHandle(file);
    CloseSession();
    ok = ok && total > 0 && page.Close();
    if (!ok)
        return false;
    // The file now belongs to the client: fPageFile remembers it until DropPage removes it, at the
    // next fetch or on destruction.
    page.keep = true;
    fPageFile = page.path;
    return true;
}

std::string CCmnInternet::ReadFetchedPage()
{
    std::string text;
    if (fPageFile.empty())
        return text;
    int fd = open(fPageFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file, a read error or a piece that would pass the limit stops the loop;
        // the text gathered so far is returned.
        if (n <= 0 || text.size() + size_t(n) > kMaxPageBytes)
            break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    return text;
}

bool CCmnInternet::DownloadFile(const std::string& remoteName, const std::string& localPath)
{
    fTimedOut = false;
    if (remoteName.empty() || localPath.empty())
        return false;
    HINTERNET file = OpenUrl(PictureUrl(remoteName));
    if (!file)
        return false;
    // Lying beside the target, the file is on the same file system, so rename can put it in place
    // in one step.
    TempFile local(localPath + ".XXXXXX");
    bool ok = local.fd >= 0;
    bool first = true;
    std::string head;
    size_t total = 0;
    unsigned char buffer[kReadPiece + 1];
    while (ok) {
        DWORD read = 0;
        if (!fInternetReadFile(file, buffer, kReadPiece, &read) || read > kReadPiece) {
            fTimedOut = read <= kReadPiece && GetLastError() == ERROR_INTERNET_TIMEOUT;
            ok = false;
            break;
        }
        if (read == 0)
            break;
        // The PNG letters are checked on the first four bytes, however the body was cut.
        for (DWORD i = 0; first && i < read && head.size() < 4; ++i)
            head.push_back(buffer[i]);
        // A first read of 3 bytes leaves the check waiting for the next one. The first byte is not
        // compared. A body shorter than four bytes never clears first and so fails below.
        if (first && head.size() == 4) {
            if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') {
                ok = false;
                break;
            }
            first = false;
        }
        total += read;
        if (total > kMaxFileBytes || !WriteAll(local.fd, buffer, read))
            ok = false;
    }
    fInternetCloseHandle(file);
    CloseSession();
    // mkstemp makes the file readable by its owner alone, so the mode is widened here, while the
    // descriptor is still open.
    ok = ok && !first && fchmod(local.fd, 0644) == 0 && local.Close();
    if (!ok || rename(local.path.c_str(), localPath.c_str()) != 0)
        return false;
    // The temporary name is gone after the rename, so the destructor has nothing to unlink.
    local.keep = true;
    return true;
}

bool CCmnInternet::OpenWebPage()
{
    // Must outlive the shell call, since lpFile points into it.
    std::string url = WebPageUrl();
    SHELLEXECUTEINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.lpFile = url.c_str();
    info.nShow = SW_SHOWDEFAULT;
    ShellExecuteExA(&info);
    // By the shell's convention, values up to 32 are error codes.
    return reinterpret_cast<uintptr_t>(info.hInstApp) > 32;
}
