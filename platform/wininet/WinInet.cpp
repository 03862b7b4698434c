// The internet stand-in on libcurl's easy interface. A URL handle runs its whole GET when it is
// opened (blocking, as the callers expect) and keeps the body in memory; reads then hand it out
// in the caller's pieces. A transfer that broke off after the answer began still opens: its
// reads give what arrived and then fail. All sessions share one connection cache, so a session
// opened for each transfer still reuses the connection to the same server.
#include "platform/wininet/WinInet.h"
#include "platform/wininet/WinInet_test.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Modules.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// The extern declaration in WinInet.h gives this const array external linkage; without it the name
// would be local to this file.
const char kWinInetModuleName[] = "WinInet.dll";

namespace {

using WinInetTest::kMaxBodyBytes;
constexpr DWORD kDefaultTimeoutMs = 60000;

// Tags at the start of a handle, by which the calls tell a session from an opened URL.
constexpr uint32_t kSessionMagic = 0x494E5331;  // "INS1"
constexpr uint32_t kUrlMagic = 0x494E5532;      // "INU2"

// Milliseconds, kept per session and read when a URL is opened, so a change does not touch a URL
// already open.
struct Timeouts {
    DWORD connect = kDefaultTimeoutMs;
    DWORD receive = kDefaultTimeoutMs;
    DWORD send = kDefaultTimeoutMs;
    DWORD dataSend = kDefaultTimeoutMs;
    DWORD dataReceive = kDefaultTimeoutMs;
};

// HINTERNET is a void pointer that is cast back to this base before the kind is known. The base
// must therefore stay at the very start of both derived types, so give them no virtual members.
struct Handle {
    uint32_t magic;
};

struct Session : Handle {
    std::string agent;
    Timeouts timeouts;
    // libcurl allows one thread at a time on an easy handle, so two threads must not open URLs on
    // one session together.
    CURL* easy = nullptr;  // one easy handle per session: its requests share its connection
};

// Owns the complete body, so it stays readable after its session is closed.
struct UrlFile : Handle {
    std::vector<unsigned char> body;
    size_t position = 0;
    bool broken = false;  // the transfer ended before the whole body arrived
    DWORD error = ERROR_INTERNET_CONNECTION_ABORTED;  // why, for the read that finds it
    // Stays 0 when no response arrived; InternetOpenUrlA decides by this whether a failed transfer
    // still yields a handle.
    long status = 0;
};

struct Shared {
    std::mutex mutex;                  // guards the counters below
    // One lock for each kind of shared data, indexed by curl_lock_data, since libcurl may hold
    // several kinds at once.
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];
    CURLSH* share = nullptr;
    int32_t sessionsOpened = 0;
    int32_t connectionsMade = 0;
    std::string lastAgent;
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    static_cast<Shared*>(user)->shareLocks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user)
{
    static_cast<Shared*>(user)->shareLocks[data].unlock();
}

// The static's initializer runs once even when threads race here. It also does libcurl's global
// set-up, so State() has to come before the first curl_easy_init, as in InternetOpenA.
Shared& State()
{
    static Shared* shared = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* s = new Shared;  // lives to the end of the process: handles may outlive statics
        s->share = curl_share_init();
        // The lock callbacks and their user pointer are set before the share is used by any
        // transfer; sessions on different threads reach the same caches through it.
        curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, LockShare);
        curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
        curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return s;
    }();
    return *shared;
}

// Gives null for a null handle or one of the other kind, which callers report as
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
Session* AsSession(HINTERNET handle)
{
    auto* h = static_cast<Handle*>(handle);
    return h && h->magic == kSessionMagic ? static_cast<Session*>(h) : nullptr;
}

UrlFile* AsUrl(HINTERNET handle)
{
    auto* h = static_cast<Handle*>(handle);
    return h && h->magic == kUrlMagic ? static_cast<UrlFile*>(h) : nullptr;
}

// libcurl calls this for each piece of the body. Returning less than the piece's size makes it
// abort the transfer, which is how the size limit ends a download. That abort falls to the default
// case of ErrorOf, and the URL opens as broken with the bytes up to the limit.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<UrlFile*>(user);
    size_t bytes = size * count;
    // The body never grows past the limit, so this cannot go below zero. A piece that fills the
    // room exactly is still accepted.
    const size_t room = kMaxBodyBytes - file->body.size();
    if (bytes > room) {
        // Kept up to the limit, whatever size the pieces arrive in; then the transfer breaks off.
        file->body.insert(file->body.end(), data, data + room);
        return 0;
    }
    file->body.insert(file->body.end(), data, data + bytes);
    return bytes;
}

// libcurl's low-speed guard counts whole seconds: a time-out rounds up to the next second.
long Seconds(DWORD ms)
{
    // 1500 ms gives 2499 / 1000 = 2 seconds. 0 ms would give 0, which switches libcurl's guard
    // off, so the least is 1.
    return long(std::max<DWORD>(1, (ms + 999) / 1000));
}

long TransferDeadlineMs(const Timeouts& t)
{
    // With the defaults this is 60000 + 60000 = 120000 ms. Each part is at least 1 because libcurl
    // takes a total of 0 as no limit. The sum is made in 64 bits and capped at the largest 32-bit
    // long.
    const uint64_t ms = uint64_t(std::max<DWORD>(1, t.connect)) + std::max<DWORD>(1, std::min(t.receive, t.dataReceive));
    return long(std::min<uint64_t>(ms, uint64_t(0x7FFFFFFF)));
}

bool IsWebUrl(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Maps libcurl's result to the code callers see: at once through SetLastError when no answer came,
// or later from InternetReadFile when the answer broke off.
DWORD ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// Erases the function's type for the module table. A caller must cast the pointer back to the
// exact signature, such as InternetOpenA_t, before calling it.
template <typename F>
FARPROC Export(F* fn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

// The constructor of this static object enters the calls under the module name during static
// initialization. The names are the strings callers look up, so they must match exactly.
struct Registrar {
    Registrar()
    {
        Kernel32RegisterModule(kWinInetModuleName, {{"InternetCloseHandle", Export(&InternetCloseHandle)},
                                                    {"InternetOpenUrlA", Export(&InternetOpenUrlA)},
                                                    {"InternetSetOptionA", Export(&InternetSetOptionA)},
                                                    {"InternetOpenA", Export(&InternetOpenA)},
                                                    {"InternetReadFile", Export(&InternetReadFile)},
                                                    {"FtpGetFileA", Export(&FtpGetFileA)},
                                                    {"InternetConnectA", Export(&InternetConnectA)},
                                                    {"HttpQueryInfoA", Export(&HttpQueryInfoA)}});
    }
} registrar;

}  // namespace

// The agent is copied, and a null agent becomes an empty one. No connection is made here; that
// waits for the first URL.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR, LPCSTR, DWORD)
{
    if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return nullptr;
    }
    Shared& shared = State();
    CURL* easy = curl_easy_init();
    if (!easy) {
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return nullptr;
    }
    auto* session = new Session;
    session->magic = kSessionMagic;
    session->agent = agent ? agent : "";
    session->easy = easy;
    std::lock_guard lock(shared.mutex);
    ++shared.sessionsOpened;
    return session;
}

HINTERNET InternetOpenUrlA(HINTERNET handle, LPCSTR url, LPCSTR, DWORD, DWORD flags, DWORD_PTR)
{
    Session* session = AsSession(handle);
    if (!session) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // Checked before anything is allocated, so this failure has nothing to release.
    if (!url || !IsWebUrl(url)) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    Shared& shared = State();
    auto* file = new UrlFile;
    file->magic = kUrlMagic;

    CURL* easy = session->easy;
    // Clears the options of the session's previous GET, including its pointer to that GET's
    // UrlFile. Every option must therefore be set again below.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared.share);
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Limits redirect targets too, because IsWebUrl has seen only the first URL.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect fails the transfer. A status has arrived by then, so the URL opens as
    // broken instead of returning null.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its time-outs, which do not mix with threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");  // direct access
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session->agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<DWORD>(1, session->timeouts.connect)));
    // A receive time-out is a stretch without any byte arriving.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second, this ends a transfer that has stalled for the
    // shorter of the two receive time-outs.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     Seconds(std::min(session->timeouts.receive, session->timeouts.dataReceive)));
    // And the whole transfer ends by a deadline: the connect time-out, then one receive time-out
    // for the answer, however slowly its bytes keep arriving.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TransferDeadlineMs(session->timeouts));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    curl_slist* headers = nullptr;
    if (flags & INTERNET_FLAG_RELOAD) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Without the flag the GET makes a new connection even if the shared cache holds an idle one.
    if (!(flags & INTERNET_FLAG_EXISTING_CONNECT))
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);

    // Blocks until the body is complete or the transfer fails; WriteBody fills file meanwhile.
    CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &file->status);
    long connects = 0;
    // New connections this GET needed: 0 when one was reused, and possibly more than 1 when
    // redirects led to other servers.
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    // libcurl does not copy the header list, so it has to live through the transfer and be
    // detached from the easy handle before it is freed.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    {
        std::lock_guard lock(shared.mutex);
        shared.connectionsMade += int32_t(connects);
        shared.lastAgent = session->agent;
    }
    if (code != CURLE_OK) {
        // An HTTP error such as 404 does not come here, since libcurl reports it as CURLE_OK with
        // the page as body.
        if (file->status == 0) {  // no answer at all
            SetLastError(ErrorOf(code));
            file->magic = 0;
            delete file;
            return nullptr;
        }
        file->broken = true;
        file->error = ErrorOf(code);
    }
    return file;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    Session* session = AsSession(handle);
    if (!session) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    // The value must be exactly 4 bytes long; it is then copied out, so the buffer needs no
    // alignment.
    if (!buffer || bufferLength != sizeof(DWORD)) {
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return FALSE;
    }
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    Timeouts& t = session->timeouts;
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: t.connect = value; break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: t.receive = value; break;
    case INTERNET_OPTION_SEND_TIMEOUT: t.send = value; break;
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: t.dataSend = value; break;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: t.dataReceive = value; break;
    default:
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return FALSE;
    }
    return TRUE;
}

// Hands out the next piece from memory and moves the position on. For a broken body of 10 bytes
// read 8 at a time, the calls give 8, then 2, then FALSE with the stored error.
BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    UrlFile* file = AsUrl(handle);
    if (!file || !read || (!buffer && toRead > 0)) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    size_t left = file->body.size() - file->position;
    size_t n = std::min<size_t>(left, toRead);
    if (n > 0)
        std::memcpy(buffer, file->body.data() + file->position, n);
    file->position += n;
    *read = DWORD(n);
    // Fails only once nothing is left, so the bytes that arrived come out first. A request for 0
    // bytes succeeds even on a broken transfer, and *read is already 0 when this fails.
    if (n == 0 && toRead > 0 && file->broken) {
        SetLastError(file->error);
        return FALSE;
    }
    return TRUE;
}

// Tries the handle as a session, then as a URL. Closing a session leaves its opened URLs alone;
// each needs its own close.
BOOL InternetCloseHandle(HINTERNET handle)
{
    if (Session* session = AsSession(handle)) {
        session->magic = 0;
        curl_easy_cleanup(session->easy);
        delete session;
        return TRUE;
    }
    if (UrlFile* file = AsUrl(handle)) {
        file->magic = 0;
        delete file;
        return TRUE;
    }
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
}

BOOL HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD)
{
    UrlFile* file = AsUrl(handle);
    if (!file) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    // Only the status code as a number is offered, so the two flags must come together and alone.
    // A buffer that is too small gets the same error.
    if (infoLevel != (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER) || !buffer || !bufferLength ||
        *bufferLength < sizeof(DWORD)) {
        SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
        return FALSE;
    }
    // After redirects this is the status of the last response received.
    DWORD status = DWORD(file->status);
    std::memcpy(buffer, &status, sizeof status);
    *bufferLength = sizeof status;
    return TRUE;
}

BOOL FtpGetFileA(HINTERNET, LPCSTR, LPCSTR, BOOL, DWORD, DWORD, DWORD_PTR)
{
    SetLastError(ERROR_INTERNET_INVALID_OPERATION);
    return FALSE;
}

HINTERNET InternetConnectA(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR)
{
    SetLastError(ERROR_INTERNET_INVALID_OPERATION);
    return nullptr;
}

namespace WinInetTest {

int32_t SessionsOpened()
{
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    return s.sessionsOpened;
}

// Grows when a GET ends, not when a session opens, so an unchanged count after a GET shows that a
// connection was reused.
int32_t ConnectionsMade()
{
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    return s.connectionsMade;
}

const char* LastAgent()
{
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    // The copy keeps the returned text apart from lastAgent, which another transfer may replace
    // once the lock is released. The next call overwrites it, so use the pointer before then.
    static std::string copy;
    copy = s.lastAgent;
    return copy.c_str();
}

}  // namespace WinInetTest
