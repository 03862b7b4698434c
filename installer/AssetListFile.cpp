#include "installer/AssetListFile.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "game/database/CTrn2RunLock.h"

#include "platform/win32/Kernel32Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr std::array<CSewingDownload::KeyField, 7> kListKeys{{
    {"thumbn", &DownloadRecord::ThumFile},
    {"body01", &DownloadRecord::Body1},
    {"body02", &DownloadRecord::Body2},
    {"body03", &DownloadRecord::Body3},
    {"body04", &DownloadRecord::Body4},
    {"body05", &DownloadRecord::Body5},
    {"body06", &DownloadRecord::Body6},
}};

} // namespace

CAssetListFile::CAssetListFile(std::string dressesFolder)
    : fDressesFolder(std::move(dressesFolder))
{
}

std::string CAssetListFile::ThumbnailName(const std::string& thumFile)
{
    return thumFile.size() < 4 ? thumFile : thumFile.substr(0, thumFile.size() - 4);
}

std::span<const CSewingDownload::KeyField> CAssetListFile::ListKeys()
{
    return kListKeys;
}

namespace {

// What stands in a file's place when that is not a plain file, in a parent's words.
std::string WhatStandsThere(mode_t mode)
{
    return S_ISLNK(mode) ? "a link stands in its place" : CTrn2RunLock::DescribeNotAFile(mode);
}

// What a file's name is taken by when that is not a plain file: "a folder", "a named pipe".
std::string WhatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a link";
    return "something that is not a file";
}

// A write in the dresses folder that failed, in a parent's words; `file` names what was written,
// and `inTheWay`, when not empty, what stands where it was to be written first.
[[noreturn]] void ThrowWriteProblem(int error, const std::string& file, const char* verb = "written",
                                    const std::string& inTheWay = {})
{
    std::string what;
    if (!inTheWay.empty())
        what = "the file " + file + " cannot be " + verb + ", because " + inTheWay + " is in the way";
    else if (error == ENOSPC || error == EDQUOT)
        what = "the disk is full";
    else if (error == EACCES || error == EPERM || error == EROFS)
        what = "the dresses folder cannot be written";
    else
        what = "the file " + file + " cannot be " + verb;
    throw PexaError(kPexaErrCantOpen, error, __FILE__, __LINE__, what);
}

CAssetListFile::Seen SeenOf(const struct stat& st)
{
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

// Reads a file from where its descriptor stands, up to `most` bytes and one more (a longer file
// shows as one byte too long); `expected` is what it is thought to hold. False: a read failed.
bool ReadUpTo(int fd, size_t expected, size_t most, std::string& text)
{
    text.resize(std::min(expected, most) + 1);
    size_t got = 0;
    bool read = true;
    while (got < most + 1) {
        if (got == text.size())
            text.resize(std::min(text.size() * 2, most + 1));
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            read = n == 0;
            break;
        }
        got += size_t(n);
    }
    text.resize(got);
    return read;
}

// Whether the file the descriptor holds holds exactly these bytes, read from its start whatever
// the descriptor's place.
bool HoldsBytes(int fd, const std::string& bytes)
{
    char buffer[65536];
    for (size_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return at == bytes.size();
        if (at + size_t(n) > bytes.size() || std::memcmp(buffer, bytes.data() + at, size_t(n)) != 0)
            return false;
        at += size_t(n);
    }
}

} // namespace

int CAssetListFile::OpenPlainFile(const std::string& windowsPath, std::string& notAFile, Seen* seen)
{
    notAFile.clear();
    Kernel32Path path;
    if (!Kernel32SplitPath(windowsPath.c_str(), path))
        return -1;
    // Without waiting: a named pipe or a device in the file's place must not hold the
    // installer (and the game, which waits for its run lock) up before it is refused. Without
    // following a link named last: what it leads to is never read.
    const int fd = Kernel32OpenBeneath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        int error = errno;
        // A socket does not open at all, and a link is not opened (ELOOP; a walk that cannot
        // ask the kernel to stay beneath the root refuses it as leaving the root, EACCES).
        if ((error == ENXIO || error == ELOOP || error == EACCES) && ::lstat(path.Posix().c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode))
            notAFile = WhatStandsThere(st.st_mode);
        // EACCES also stands for a path that leaves its root: only an account that may not
        // read the file keeps it.
        if (error == EACCES && notAFile.empty() &&
            !(::faccessat(AT_FDCWD, path.Posix().c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES))
            error = EXDEV;
        errno = error;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        if (!S_ISREG(st.st_mode) && st.st_mode != 0)
            notAFile = WhatStandsThere(st.st_mode);
        ::close(fd);
        errno = notAFile.empty() ? error : EINVAL;
        return -1;
    }
    if (seen)
        *seen = SeenOf(st);
    return fd;
}

std::string CAssetListFile::ListPath() const
{
    // The folder must be reached; the list's own name is shown whatever stands there (a link
    // that leads out of the folder too).
    std::string folder;
    Kernel32Path list;
    return Kernel32MapPath(fDressesFolder.c_str(), folder) && Kernel32SplitPath((fDressesFolder + kFileName).c_str(), list)
               ? list.Posix()
               : std::string();
}

std::string CAssetListFile::FolderPath() const
{
    Kernel32Path folder;
    if (!Kernel32SplitPath(fDressesFolder.c_str(), folder))
        return std::string();
    std::string path = folder.Posix();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool CAssetListFile::ReadAssetList()
{
    fText.clear();
    fUnreadable = false;
    fMayNotRead = false;
    fLeadsOut = false;
    fNotAFile.clear();
    // Read from the descriptor that was found to be a plain file: nothing else is opened by
    // name, so nothing put in its place meanwhile can hold the reading up, and a link in its
    // place (also one to nothing) is the list refused, never no list.
    // What the list shows is taken before it is read: a write while it is read is seen too.
    const int fd = OpenPlainFile(fDressesFolder + kFileName, fNotAFile, &fSeen);
    if (fd < 0) {
        const int error = errno;
        if (fNotAFile.empty() && (error == ENOENT || error == ENOTDIR))
            return false;
        fUnreadable = true;
        fMayNotRead = fNotAFile.empty() && error == EACCES;
        fLeadsOut = fNotAFile.empty() && error == EXDEV;
        return false;
    }
    fUnreadable = true;
    // Up to a byte past the limit, however large the file says it is.
    std::string text;
    const bool read = ReadUpTo(fd, fSeen.size >= 0 ? size_t(fSeen.size) : 0, size_t(kMaxListBytes), text);
    const bool tooLong = text.size() > size_t(kMaxListBytes);
    fRead.Take(fd);
    if (!read)
        return false;
    if (tooLong) {
        text.clear();
        throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                        "the list " + std::string(kFileName) + " is longer than " + std::to_string(kMaxListBytes) +
                            " bytes");
    }
    fReadBytes = text;
    fText = std::move(text);
    fUnreadable = false;
    return true;
}

void CAssetListFile::StripCarriageReturns()
{
    CSewingDownload::StripCarriageReturns(fText);
}

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The record a section's lines make, whether or not its names are plain.
DownloadRecord SectionRecord(const std::string& section)
{
    DownloadRecord record;
    CSewingDownload::ClearRecord(record);
    std::string_view text = section;
    CSewingDownload::NextLine(text);  // the section line
    while (!text.empty())
        CSewingDownload::ParseKeyValue(record, CSewingDownload::NextLine(text), kListKeys);
    return record;
}

// Adds the 25 picture names of a record, in lower case.
void AddNames(std::set<std::string>& names, const DownloadRecord& record)
{
    for (int32_t n = 1; n <= 4; ++n)
        for (const std::string* body : {&record.Body1, &record.Body2, &record.Body3, &record.Body4, &record.Body5,
                                        &record.Body6})
            names.insert(Lower(*body + std::to_string(n)));
    names.insert(Lower(CAssetListFile::ThumbnailName(record.ThumFile)));
}

// Whether a name longer than a file name may be is plain but for its length: what comes before
// its last kMaxNameLength characters is all of a name's stem, and those are a plain name.
bool PlainButForItsLength(const std::string& name)
{
    const size_t longest = size_t(CSewingDownload::kMaxNameLength);
    if (name.size() <= longest)
        return false;
    const size_t cut = name.size() - longest;
    return std::all_of(name.begin(), name.begin() + long(cut),
                       [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                                  c == '-';
                       }) &&
           CSewingDownload::IsSafeFileName(std::string_view(name).substr(cut));
}

// Whether a refused section was refused only for the length of its names: each of its names is
// plain but for its length, and a name made from them does not fit in a file name.
bool NamesTooLong(const DownloadRecord& record)
{
    for (const auto& key : kListKeys) {
        const std::string& name = record.*key.field;
        if (!CSewingDownload::IsSafeFileName(name) && !PlainButForItsLength(name))
            return false;
    }
    return true;
}

// Whether a character is one of the invisible ones that change how the text around it reads:
// every character of Unicode's format category (Cf, as of Unicode 17.0: the soft hyphen, the
// zero-width characters, the direction marks, embeddings, overrides and isolates, the invisible
// operators, the byte-order mark, the interlinear annotation characters, the tag characters,
// the prepended number signs and the other format controls of some scripts), and the line and
// paragraph separators.
bool ChangesHowTextReads(uint32_t code)
{
    // Unicode's format characters, range by range.
    static constexpr struct {
        uint32_t first, last;
    } kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    if (code == 0x2028 || code == 0x2029)
        return true;
    for (const auto& range : kFormat)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

// The text without what a message cannot show: the control characters (C0, DEL and C1), the
// invisible characters that change how the text reads, and every byte that is no part of a
// well-formed UTF-8 character.
std::string Showable(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size();) {
        const auto byte = [&](size_t at) { return at < text.size() ? (unsigned char)text[at] : 0u; };
        const unsigned lead = byte(i);
        size_t length = 0;  // a byte that begins no character
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length > 0;
        for (size_t k = 1; whole && k < length; ++k) {
            whole = (byte(i + k) & 0xC0) == 0x80;
            code = code << 6 | (byte(i + k) & 0x3F);
        }
        // No longer form than needed, no surrogate, nothing past U+10FFFF.
        whole = whole && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                !(code >= 0xD800 && code <= 0xDFFF);
        if (!whole) {
            ++i;  // a byte of no character goes alone
            continue;
        }
        if (code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && !ChangesHowTextReads(code))
            shown.append(text, i, length);
        i += length;
    }
    return shown;
}

} // namespace

void CAssetListFile::ParseAssetRecords()
{
    // The record loop, one section at a time, so that each record keeps the text it came from.
    // The same reading gives the picture names the list names: those of its records and of its
    // refused sections, and of nothing after the empty line that ends it.
    const std::string text = std::move(fText);
    fText.clear();
    std::set<std::string> named;
    size_t at = 0;
    auto next = [&](size_t& begin) {
        begin = at;
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        at = lf == std::string::npos ? text.size() : lf + 1;
        return std::string_view(text).substr(begin, end - begin);
    };
    size_t lineBegin = 0;
    std::string_view line = next(lineBegin);
    std::string unread;
    std::vector<std::unique_ptr<DownloadRecord>> records;
    std::vector<std::string> sectionText, rejectedText, rejectedTitles;
    std::vector<bool> rejectedTooLong;
    std::vector<size_t> sectionPlace;
    size_t place = 0;
    size_t cutPlace = 0;
    int32_t rejected = 0;
    if (at >= text.size()) {
        unread = text;  // one line is no list
    } else {
        for (;;) {
            if (!CSewingDownload::IsSectionLine(line)) {
                // An empty line ends the list: what follows it is not read; a line that is no
                // section leaves the rest unread from there.
                unread = line.empty() ? text.substr(at) : text.substr(lineBegin);
                if (line.empty())
                    cutPlace = place;
                break;
            }
            if (sectionText.size() + rejectedText.size() >= size_t(kMaxRecords))
                throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                                "the list " + std::string(kFileName) + " names more than " +
                                    std::to_string(kMaxRecords) + " dresses");
            const size_t sectionBegin = lineBegin;
            do
                line = next(lineBegin);
            while (!line.empty() && !CSewingDownload::IsSectionLine(line));
            std::string section = text.substr(sectionBegin, lineBegin - sectionBegin);
            if (section.empty() || section.back() != '\n')
                section += '\n';
            // The error output names a refused section by its place in the whole list.
            ++place;
            CSewingDownload::ParseResult one = CSewingDownload::ParseRecords(section, kListKeys, place);
            if (one.rejected > 0) {
                rejected += one.rejected;
                rejectedText.push_back(section);
                rejectedTitles.push_back(TitleOf(section, place));
                const DownloadRecord refused = SectionRecord(section);
                rejectedTooLong.push_back(NamesTooLong(refused));
                AddNames(named, refused);
            }
            for (auto& record : one.records) {
                AddNames(named, *record);
                records.push_back(std::move(record));
                sectionText.push_back(section);
                sectionPlace.push_back(place);
            }
            // A section line that is the last line opens no record.
            if (at >= text.size())
                break;
        }
    }
    fRejected += rejected;
    for (size_t i = 0; i < records.size(); ++i) {
        fRecords.push_back(std::move(records[i]));
        fSectionText.push_back(std::move(sectionText[i]));
        fSectionPlace.push_back(sectionPlace[i]);
    }
    for (std::string& section : rejectedText)
        fRejectedText.push_back(std::move(section));
    for (std::string& title : rejectedTitles)
        fRejectedTitles.push_back(std::move(title));
    fRejectedTooLong.insert(fRejectedTooLong.end(), rejectedTooLong.begin(), rejectedTooLong.end());
    fNamed.merge(named);
    fCutPlace = cutPlace;
    // Blank lines alone are nothing left unread.
    fUnread = unread.find_first_not_of(" \t\n") == std::string::npos ? std::string() : unread;
}

bool CAssetListFile::HasKeyLine(size_t record, const std::string& key) const
{
    std::string_view text = fSectionText[record];
    CSewingDownload::NextLine(text);  // the section line
    while (!text.empty())
        if (CSewingDownload::NextLine(text).substr(0, size_t(CSewingDownload::kKeyLength)) == key)
            return true;
    return false;
}

bool CAssetListFile::UnreadHoldsADress() const
{
    for (std::string_view text = fUnread; !text.empty();)
        if (CSewingDownload::IsSectionLine(CSewingDownload::NextLine(text)))
            return true;
    return false;
}

bool CAssetListFile::HasKeyLineAfterEnd(size_t record, const std::string& key) const
{
    if (fCutPlace == 0 || fSectionPlace[record] != fCutPlace)
        return false;
    std::string_view text = fUnread;
    while (!text.empty()) {
        const std::string_view line = CSewingDownload::NextLine(text);
        if (CSewingDownload::IsSectionLine(line))
            return false;
        if (line.substr(0, size_t(CSewingDownload::kKeyLength)) == key)
            return true;
    }
    return false;
}

std::string CAssetListFile::DressTitle(size_t record) const
{
    return TitleOf(fSectionText[record], record < fSectionPlace.size() ? fSectionPlace[record] : record + 1);
}

std::string CAssetListFile::TitleOf(const std::string& section, size_t place)
{
    const std::string line = section.substr(0, section.find('\n'));
    const size_t open = line.find('['), close = line.find(']');
    std::string title;
    if (open != std::string::npos && close != std::string::npos && open < close)
        title = line.substr(open + 1, close - open - 1);
    // Only what a message can show as it is: no control characters, nothing invisible that
    // changes how the title reads, no blanks at either end.
    title = Showable(title);
    const size_t first = title.find_first_not_of(" \t");
    title = first == std::string::npos ? std::string() : title.substr(first, title.find_last_not_of(" \t") - first + 1);
    if (title.size() > 60) {
        size_t cut = 60;
        while (cut > 0 && (title[cut] & 0xC0) == 0x80)
            --cut;  // not inside a character
        title = title.substr(0, cut) + "...";
    }
    return title.empty() ? "dress " + std::to_string(place) + " of the list" : title;
}

void CAssetListFile::ParseKeyValueLine(DownloadRecord& record, const std::string& line)
{
    CSewingDownload::ParseKeyValue(record, line, kListKeys);
}

void CAssetListFile::BuildImageList()
{
    for (const auto& record : fRecords) {
        for (int32_t n = 1; n <= 4; ++n)
            for (const std::string* body : {&record->Body1, &record->Body2, &record->Body3, &record->Body4,
                                            &record->Body5, &record->Body6})
                AddNumberedImageName(*body, n);
        fImageNames.push_back(ThumbnailName(record->ThumFile));
    }
}


void CAssetListFile::AddNumberedImageName(const std::string& name, int32_t n)
{
    fImageNames.push_back(name + std::to_string(n));
}

CAssetListFile::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

void CAssetListFile::Descriptor::Take(int other)
{
    if (fd >= 0)
        ::close(fd);
    fd = other;
}

namespace {

// The installer's own folders in the dresses folder, one made for each file that is to go: the
// file is moved into it, looked at there, where nothing can be put in its place, and removed from
// there or put back. No name of a list can take one: a picture's name never begins with a dot.
constexpr const char kAsidePrefix[] = ".installer-aside-";

// Moves fromName of fromDir to toName of toDir, never over what stands there (EEXIST): where the
// file system cannot rename so, a second link is made (which replaces nothing either) and the
// first goes.
bool MoveNoReplace(int fromDir, const char* fromName, int toDir, const char* toName)
{
    if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(fromDir, fromName, toDir, toName, 0) != 0)
        return false;
    ::unlinkat(fromDir, fromName, 0);
    return true;
}

// A file of a folder set aside in a folder of the installer's own (made empty for it, and
// removed when it is empty again).
class SetAside {
public:
    explicit SetAside(int dir) : fDir(dir) {}
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;
    ~SetAside()
    {
        if (fAside < 0)
            return;
        const int error = errno;
        ::close(fAside);
        ::unlinkat(fDir, fFolder.c_str(), AT_REMOVEDIR);  // only when empty: what stays, stays in it
        errno = error;
    }

    // Moves `name` of the folder aside, as `as`; false (errno set) when nothing was moved.
    bool Move(const std::string& name, const std::string& as)
    {
        if (!MakeFolder())
            return false;
        // The folder was made empty for it: a file system that cannot rename without replacing
        // may rename into it all the same.
        if (::renameat2(fDir, name.c_str(), fAside, as.c_str(), RENAME_NOREPLACE) != 0 &&
            !((errno == EINVAL || errno == ENOSYS) && ::renameat(fDir, name.c_str(), fAside, as.c_str()) == 0))
            return false;
        fName = name;
        fAs = as;
        return true;
    }
    // Whether what was moved is the file the descriptor holds as it was seen before it was read
    // (and, when given, holds the bytes read of it): a file written since is not the file read.
    bool Is(int fd, const CAssetListFile::Seen& seen, const std::string* bytes) const
    {
        struct stat held {}, moved {};
        return fd >= 0 && ::fstat(fd, &held) == 0 && ::fstatat(fAside, fAs.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_dev == moved.st_dev && held.st_ino == moved.st_ino && SeenOf(moved) == seen &&
               (!bytes || HoldsBytes(fd, *bytes));
    }
    bool Remove() const { return ::unlinkat(fAside, fAs.c_str(), 0) == 0; }
    // Puts it back at its name, never over what stands there; false: it stays set aside.
    bool PutBack() const
    {
        if (MoveNoReplace(fAside, fAs.c_str(), fDir, fName.c_str()))
            return true;
        std::fprintf(stderr, "installer: %s stays in %s: %s\n", fName.c_str(), fFolder.c_str(), std::strerror(errno));
        return false;
    }

private:
    bool MakeFolder()
    {
        static int next = 0;
        for (int tries = 0; fAside < 0 && tries < 100; ++tries) {
            const std::string folder = kAsidePrefix + std::to_string(::getpid()) + "-" + std::to_string(next++);
            if (::mkdirat(fDir, folder.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                return false;
            }
            fAside = ::openat(fDir, folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fAside < 0)
                return false;
            fFolder = folder;
        }
        return fAside >= 0;
    }

    int fDir;
    int fAside = -1;
    std::string fFolder, fName, fAs;
};

// The folder of a file of the dresses folder (Windows path), opened beneath the game's folder,
// and the file's name in it; -1 (errno set) when it cannot be opened.
int OpenFolderOf(const std::string& windowsPath, std::string& name, int flags = O_PATH)
{
    Kernel32Path path;
    if (!Kernel32SplitPath(windowsPath.c_str(), path))
        return -1;
    std::string& beneath = path.beneath;
    while (!beneath.empty() && beneath.back() == '/')
        beneath.pop_back();
    const size_t slash = beneath.rfind('/');
    name = slash == std::string::npos ? beneath : beneath.substr(slash + 1);
    beneath.resize(slash == std::string::npos ? 0 : slash);
    if (name.empty()) {
        errno = EISDIR;
        return -1;
    }
    return Kernel32OpenBeneath(path, flags | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

CAssetListFile::Removal CAssetListFile::RemoveFileRead(const std::string& windowsPath, int fd, const Seen& seen,
                                                       const std::string* bytes)
{
    std::string name;
    const int dir = OpenFolderOf(windowsPath, name);
    if (dir < 0)
        return errno == ENOENT ? Removal::kMissing : Removal::kFailed;
    Removal result = Removal::kFailed;
    int error = 0;
    {
        SetAside aside(dir);
        struct stat st {};
        if (!aside.Move(name, name)) {
            error = errno;
            result = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT ? Removal::kMissing
                                                                                                    : Removal::kFailed;
        } else if (!aside.Is(fd, seen, bytes)) {
            // Not the file read: it was put in its place or written meanwhile, and is kept.
            aside.PutBack();
            result = Removal::kOther;
        } else if (aside.Remove()) {
            result = Removal::kRemoved;
        } else {
            error = errno;
            aside.PutBack();
        }
    }
    ::close(dir);
    errno = error;
    return result;
}

void CAssetListFile::PutBackSetAside()
{
    std::string name;
    const int dir = OpenFolderOf(fDressesFolder + kFileName, name, O_RDONLY);
    if (dir < 0)
        return;
    // The names first: the folder changes while they are put back.
    std::vector<std::string> folders;
    if (DIR* list = ::fdopendir(::dup(dir))) {
        while (const dirent* entry = ::readdir(list))
            if (std::strncmp(entry->d_name, kAsidePrefix, sizeof kAsidePrefix - 1) == 0)
                folders.emplace_back(entry->d_name);
        ::closedir(list);
    }
    for (const std::string& folder : folders) {
        const int aside = ::openat(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (aside < 0)
            continue;  // not a folder: not the installer's
        std::vector<std::string> files;
        if (DIR* list = ::fdopendir(::dup(aside))) {
            while (const dirent* entry = ::readdir(list))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    files.emplace_back(entry->d_name);
            ::closedir(list);
        }
        for (const std::string& file : files) {
            if (MoveNoReplace(aside, file.c_str(), dir, file.c_str()))
                continue;
            std::fprintf(stderr, "installer: %s stays in %s: %s\n", file.c_str(), folder.c_str(), std::strerror(errno));
            if (file == kFileName)
                NoteWaitingList(aside);
        }
        ::close(aside);
        ::unlinkat(dir, folder.c_str(), AT_REMOVEDIR);  // only when it is empty
    }
    ::close(dir);
}

void CAssetListFile::NoteWaitingList(int aside)
{
    fListWaits = true;
    // Read as the list is: never through a link, never waiting, only a plain file.
    CAssetListFile waiting(fDressesFolder);
    const int fd = ::openat(aside, kFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    bool read = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                ReadUpTo(fd, size_t(std::max<off_t>(st.st_size, 0)), size_t(kMaxListBytes), waiting.fText) &&
                waiting.fText.size() <= size_t(kMaxListBytes);
    if (fd >= 0)
        ::close(fd);
    if (read) {
        try {
            waiting.StripCarriageReturns();
            waiting.ParseAssetRecords();
        } catch (const PexaError&) {
            read = false;
        }
    }
    fWaitingNamed.merge(waiting.fNamed);
    // What it names is not all known: any picture may be its.
    if (!read || !waiting.fUnread.empty())
        fWaitingRead = false;
}

bool CAssetListFile::ReplaceListRead(const std::string& list, const std::string& fresh, int& error)
{
    std::string name;
    const int dir = OpenFolderOf(fDressesFolder + kFileName, name);
    if (dir < 0) {
        error = errno;
        return false;
    }
    bool replaced = false, other = false;
    {
        // The list read is set aside first and only then replaced; another list found at its
        // name goes back there as it is.
        SetAside read(dir);
        const bool moved = read.Move(name, name);
        if (!moved && errno != ENOENT) {
            error = errno;
            ::close(dir);
            return false;
        }
        other = moved && !read.Is(fRead.fd, fSeen, &fReadBytes);
        if (other) {
            read.PutBack();
        } else {
            replaced = MoveNoReplace(AT_FDCWD, fresh.c_str(), AT_FDCWD, list.c_str());
            if (!replaced && errno != EEXIST) {
                error = errno;
                if (moved)
                    read.PutBack();
                ::close(dir);
                return false;
            }
            // Another list that came in meanwhile keeps the name; the new list holds what is
            // left of the list read either way.
            other = !replaced;
            if (moved && !read.Remove())
                std::fprintf(stderr, "installer: the list read could not be removed: %s\n", std::strerror(errno));
        }
    }
    if (other) {
        // The new list waits set aside, as the list, for a run that finds the name free.
        SetAside keep(dir);
        if (!keep.Move(kRewriteName, kFileName)) {
            error = errno;
            ::close(dir);
            return false;
        }
        fAnotherList = true;
        fRewriteKept = true;
    }
    ::close(dir);
    return true;
}

void CAssetListFile::DeleteAssetList()
{
    switch (RemoveFileRead(fDressesFolder + kFileName, fRead.fd, fSeen, &fReadBytes)) {
    case Removal::kRemoved:
        break;
    case Removal::kOther:
        fAnotherList = true;
        break;
    case Removal::kMissing:
        ThrowWriteProblem(ENOENT, kFileName, "deleted");
    case Removal::kFailed:
        ThrowWriteProblem(errno, kFileName, "deleted");
    }
}

void CAssetListFile::DropLeftoverRewrite()
{
    std::string list;
    if (!Kernel32MapPath((fDressesFolder + kFileName).c_str(), list))
        return;
    const std::string fresh = list + ".new";
    struct stat st {};
    // Only a file: anything else of that name is not ours.
    if (::lstat(fresh.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return;
    if (::unlink(fresh.c_str()) != 0)
        std::fprintf(stderr, "installer: %s could not be removed\n", kRewriteName);
}

bool CAssetListFile::NamesNothing() const
{
    return fRecords.empty() && fRejected == 0 && fUnread.empty();
}

int32_t CAssetListFile::PicturesInFolder(const std::string& except) const
{
    std::string folder;
    if (!Kernel32MapPath(fDressesFolder.c_str(), folder))
        return 0;
    int32_t count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (Lower(it->path().extension().string()) != ".png" || it->path().filename() == except)
            continue;
        const std::string stem = Lower(it->path().stem().string());
        if (!fNamed.contains(stem) && !fWaitingNamed.contains(stem) && it->is_regular_file(ec))
            ++count;
    }
    return count;
}

void CAssetListFile::KeepUndone(const std::vector<bool>& done)
{
    std::string kept;
    for (size_t i = 0; i < fSectionText.size(); ++i)
        if (i >= done.size() || !done[i])
            kept += fSectionText[i];
    for (const std::string& section : fRejectedText)
        kept += section;
    kept += fUnread;
    if (kept.empty()) {
        DeleteAssetList();
        return;
    }
    std::string list;
    if (!Kernel32MapPath((fDressesFolder + kFileName).c_str(), list))
        throw PexaError(kPexaErrCantOpen, 0, __FILE__, __LINE__, "the dresses folder cannot be reached");
    const std::string fresh = list + ".new";
    // Without waiting and without following a link: a named pipe of that name must not hold the
    // installer (and the game) up, and a link must not lead the write out of the folder. What
    // stands there when it is not a plain file is named, written to never, and left.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    int error = written ? 0 : errno;
    std::string inTheWay;
    struct stat st {};
    if (fd >= 0 ? ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)
                : ::lstat(fresh.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        inTheWay = WhatItIs(st.st_mode) + " called " + kRewriteName;
        written = false;
    }
    for (size_t off = 0; written && off < kept.size();) {
        const ssize_t n = ::write(fd, kept.data() + off, kept.size() - off);
        written = n > 0;
        error = written ? 0 : (n < 0 ? errno : ENOSPC);
        off += written ? size_t(n) : 0;
    }
    if (written && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    if (fd >= 0)
        ::close(fd);
    if (written && !ReplaceListRead(list, fresh, error))
        written = false;
    if (!written) {
        // Only the file this rewrite made goes again.
        if (fd >= 0 && inTheWay.empty())
            ::unlink(fresh.c_str());
        ThrowWriteProblem(error, kFileName, "written", inTheWay);
    }
    // The rename reaches the disk with its folder: until then a power cut may bring back the
    // list that names the dresses just installed.
    const std::string folder = list.substr(0, list.find_last_of('/') + 1);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    error = synced ? 0 : errno;
    if (dir >= 0)
        ::close(dir);
    if (!synced)
        ThrowWriteProblem(error, kFileName);
}
