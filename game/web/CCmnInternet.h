// The game's web client: it reads the server settings from the game database, loads the
// internet module and offers the connection test, the fetch of the dress list page into a
// private temporary file, the reading back of that page, the download of one dress picture and
// the opening of the web page in the browser. Every transfer is a blocking GET that opens the
// internet session and closes it again before it returns.
#pragma once

#include "platform/wininet/WinInet.h"

#include <cstdint>
#include <string>
#include <string_view>

class CTrn2VdkDbase;

class CCmnInternet {
public:
    // The largest list page and the largest picture accepted.
    static constexpr size_t kMaxPageBytes = size_t(1) << 20;
    static constexpr size_t kMaxFileBytes = size_t(8) << 20;
    static constexpr uint32_t kReadPiece = 1023;
    static constexpr uint32_t kTimeoutMs = 60000;

    // Reads the settings through a game database of its own.
    CCmnInternet();
    // Reads the settings through the caller's game database.
    explicit CCmnInternet(CTrn2VdkDbase* database);
    virtual ~CCmnInternet();
    CCmnInternet(const CCmnInternet&) = delete;
    CCmnInternet& operator=(const CCmnInternet&) = delete;

    bool OpenSession();
    void CloseSession();
    // Fetches the web page; true when it arrived whole.
    bool TestConnection();
    // Fetches a page into the temporary page file. False when no answer came, the status is an
    // error, the body is empty, broke off, is larger than kMaxPageBytes or holds a zero byte, or
    // the file could not be written; no page is kept then.
    bool FetchPage(const std::string& url);
    // The whole text of the last fetched page; empty when there is none.
    std::string ReadFetchedPage();
    // Downloads one picture from the picture folder of the server to the local path. The name
    // is escaped in the address. The file is written under a temporary name beside the local
    // path and renamed when the whole picture arrived; on any failure nothing is left behind. The
    // local path is a path of this machine, already resolved by the caller.
    bool DownloadFile(const std::string& remoteName, const std::string& localPath);
    // Opens the web page in the browser.
    bool OpenWebPage();
    // Whether the last transfer was ended by its time-out: no answer came in time, or the answer
    // stopped coming before its end.
    bool TimedOut() const { return fTimedOut; }

    std::string GetWebSite() const { return fWebSite; }
    std::string GetPathToWebPage() const { return fPathToWebPage; }
    std::string WebPageUrl() const;
    std::string PictureUrl(std::string_view remoteName) const;

    // The bytes of a name outside letters, digits and "-._~" written as %XX.
    static std::string EscapeName(std::string_view name);

    // For tests: the time-out the next sessions set (the game always uses kTimeoutMs).
    void SetTimeoutForTest(uint32_t ms) { fTimeoutMs = ms; }
    // For tests: the time-out of the clients made from now on (the game always uses kTimeoutMs).
    static void SetTimeoutOfNewClientsForTest(uint32_t ms) { sNewClientTimeoutMs = ms; }
    // For tests: where the fetched page lies (empty when none).
    const std::string& PageFileForTest() const { return fPageFile; }

private:
    void ReadSettings(CTrn2VdkDbase& database);
    void LoadModule();
    void DropPage();
    // Opens a URL on the session; null (and the session closed) when no answer came or the
    // answer's status is an error.
    HINTERNET OpenUrl(const std::string& url);

    std::string fFtpSite;
    std::string fFtpPath;
    std::string fUsername;  // read and kept, never used, never written anywhere
    std::string fPassword;  // read and kept, never used, never written anywhere
    std::string fClient;
    std::string fWebSite;
    std::string fPathToWebPage;

    HINTERNET fInternet = nullptr;
    HMODULE fModule = nullptr;
    bool fOpen = false;
    std::string fPageFile;
    bool fTimedOut = false;
    static inline uint32_t sNewClientTimeoutMs = kTimeoutMs;
    uint32_t fTimeoutMs = sNewClientTimeoutMs;

    InternetCloseHandle_t fInternetCloseHandle = nullptr;
    InternetOpenUrlA_t fInternetOpenUrlA = nullptr;
    InternetSetOptionA_t fInternetSetOptionA = nullptr;
    InternetOpenA_t fInternetOpenA = nullptr;
    InternetReadFile_t fInternetReadFile = nullptr;
    FtpGetFileA_t fFtpGetFileA = nullptr;
    InternetConnectA_t fInternetConnectA = nullptr;
    HttpQueryInfoA_t fHttpQueryInfoA = nullptr;
};
