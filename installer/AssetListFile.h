// The installer's list of dress packages, assets.txt in the dresses folder: read, parsed into one
// record per dress with the list reader the sewing room uses, and turned into the names of the
// pictures to import. The list stays where it is until its dresses are installed; the installer
// then leaves in it only what was not installed (or deletes it when that is nothing). A list over
// a limit is an error, never a list cut short.
#pragma once

#include "game/web/SewingDownload.h"

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

class CAssetListFile {
public:
    static constexpr const char* kFileName = "assets.txt";
    // The new list while it is written, until it replaces the old one.
    static constexpr const char* kRewriteName = "assets.txt.new";
    // The longest list read; a longer one is refused.
    static constexpr int32_t kMaxListBytes = 4 * 1024 * 1024;
    // The most dresses one list may bring; a list with more is refused.
    static constexpr int32_t kMaxRecords = CSewingDownload::kMaxRecords;
    // The pictures of one dress: four frames of six bodies, then the thumbnail.
    static constexpr int32_t kNamesPerRecord = 25;

    // `dressesFolder` ends with its separator; the list is dressesFolder + "assets.txt".
    explicit CAssetListFile(std::string dressesFolder);

    // The keys of the list: "thumbn", "body01" ... "body06" (there is no preview key).
    static std::span<const CSewingDownload::KeyField> ListKeys();
    // The thumbnail's canvas name: its file name without the four-character extension (a
    // shorter value is taken whole).
    static std::string ThumbnailName(const std::string& thumFile);

    // Reads the list into the text and leaves the file; false (text empty) when there is no list
    // or it cannot be read (then Unreadable() tells which). The list is opened without waiting
    // and without following a link, and read only when it is a plain file: a named pipe, a
    // device, a socket, a folder or a link (also one that leads nowhere) in its place is
    // unreadable, and NotAFile() says what stands there. A list longer than kMaxListBytes
    // throws PexaError (text empty).
    bool ReadAssetList();
    // The list is there but could not be opened or read.
    bool Unreadable() const { return fUnreadable; }
    // What stands in the list's place when it is not a plain file ("a named pipe stands in its
    // place", "a link stands in its place"); empty otherwise.
    const std::string& NotAFile() const { return fNotAFile; }
    // The list is a plain file that this account may not read.
    bool MayNotRead() const { return fMayNotRead; }
    // The way to the list leads out of the game's folder (the dresses folder is a link that
    // leads out of it, or one on its way is).
    bool LeadsOut() const { return fLeadsOut; }
    // The list's path as this system shows it (empty when the dresses folder cannot be reached).
    std::string ListPath() const;
    // The dresses folder's path as this system shows it, without its separator at the end.
    std::string FolderPath() const;
    // What was seen of a file before anything of it was read: its size and the time it was last
    // written (to the nanosecond). A file that shows other values was written since, also while
    // it was read.
    struct Seen {
        int64_t size = -1;
        int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const Seen&) const = default;
    };
    // Opens a file of the dresses folder (Windows path) for reading without waiting for it and
    // without following a link named last. A descriptor of a plain file, or -1: errno set
    // (EACCES only when this account may not read the file, EXDEV when the way to it leads out
    // of the game's folder), and notAFile saying what stands in the file's place when that is
    // not a plain file (a named pipe, a device, a socket, a folder, a link). seen (may be null)
    // gets what the file shows when it is opened.
    static int OpenPlainFile(const std::string& windowsPath, std::string& notAFile, Seen* seen = nullptr);
    void StripCarriageReturns();
    // Turns the text into the records, in file order, and keeps each section's own text, the
    // picture names its sections name (its records' and its refused sections') and the text the
    // reading did not reach (after the empty line that ends the list, or all of it when it does
    // not begin with a section). A list of more than kMaxRecords dresses throws PexaError and
    // leaves no record of it.
    void ParseAssetRecords();
    void ParseKeyValueLine(DownloadRecord& record, const std::string& line);
    // Appends the 25 picture names of every record, in file order.
    void BuildImageList();
    void AddNumberedImageName(const std::string& name, int32_t n);
    // Deletes the list that was read, once its dresses are installed; PexaError when it cannot
    // (also when nothing stands at its name). Another file found at its name is kept as it is
    // (AnotherListKept()).
    void DeleteAssetList();
    // Leaves in the list only what is still to install: the sections of the records that are
    // not done (done[i] for record i), the sections refused for their names, and the text that
    // was not read. Deletes the list when nothing is left. The new list replaces the old one
    // whole (written beside it, then renamed) and only when what stands at the list's name is
    // the list that was read: another list found there is kept as it is, and the new list waits
    // set aside until the name is free (AnotherListKept(), RewriteKept()). PexaError when it
    // cannot, naming what stands in the place of the new list when that is not a plain file
    // (which is left as it is).
    void KeepUndone(const std::vector<bool>& done);
    // Removes a new list that a stopped rewrite left (it is never read: the list is the old one).
    void DropLeftoverRewrite();

    // What became of a file of the dresses folder that was read and is to go.
    enum class Removal { kRemoved, kMissing, kOther, kFailed };
    // Removes the file of the dresses folder at windowsPath only when it is the file the
    // descriptor fd holds, unwritten since it was seen before it was read (seen). It is first
    // moved into a folder of the installer's own beside it (where no list's name can lead) and
    // compared there by device and inode, size and the time it was last written, and, when
    // `bytes` is given, by its content read through fd, never opened again; what is not that
    // file as it was read is put back, never over what stands at its name by then (else it
    // stays set aside, and PutBackSetAside puts it back on a later run): kOther. kMissing:
    // nothing stands at the name. kFailed (errno set): it could not be moved, or not removed
    // (then it is put back), and stays.
    static Removal RemoveFileRead(const std::string& windowsPath, int fd, const Seen& seen,
                                  const std::string* bytes = nullptr);
    // Puts back at its name, never over what stands there, every file that a run set aside and
    // did not remove or put back (a run stopped in between, or a name taken meanwhile). A list
    // that cannot come back, for another list stands at its name, waits (ListWaits()).
    void PutBackSetAside();
    // A list that an earlier run set aside (what its rewrite kept of the list it read) waits for
    // a run that finds the list's name free. The pictures it names are named (PicturesInFolder).
    bool ListWaits() const { return fListWaits; }
    // Every list that waits was read to its end: all the pictures it names are known.
    bool WaitingListsRead() const { return fWaitingRead; }
    // Another file stood at the list's name when the list read was to be deleted or rewritten:
    // it is kept as it is, never read.
    bool AnotherListKept() const { return fAnotherList; }
    // What the rewrite keeps of the list read is set aside beside it: it comes back at the
    // list's name on a run that finds the name free.
    bool RewriteKept() const { return fRewriteKept; }
    // The list was read and holds nothing: no dress, nothing refused, nothing left unread.
    bool NamesNothing() const;
    // The PNG pictures in the dresses folder that no section of the list names (a dress of it or
    // a section refused for its names; what follows the empty line that ends the list is not
    // read and names nothing; all of them when no list was read) nor a list that waits, but for
    // the one called `except`. Names are compared without regard to case, as the folder's files
    // are found.
    int32_t PicturesInFolder(const std::string& except) const;

    // The name a parent reads for record i: its section's title (the text between "[" and
    // "]", without control characters, invisible characters that change how it reads (every
    // format character of Unicode: direction marks, embeddings, overrides and isolates,
    // zero-width characters, the soft hyphen, tag characters and the others; the line and
    // paragraph separators) or bytes that are no part of a UTF-8 character), or, for a section
    // without one, its place in the list ("dress 2 of the list").
    std::string DressTitle(size_t record) const;
    // The titles of the sections refused for their names, in list order, named as DressTitle does.
    const std::vector<std::string>& RejectedTitles() const { return fRejectedTitles; }
    // One a refused section: its names are all plain, but one made from them is too long for a
    // file name (else a name is not a plain file name).
    const std::vector<bool>& RejectedTooLong() const { return fRejectedTooLong; }
    // Whether record i's section has a line of that key ("body03"), whatever its value.
    bool HasKeyLine(size_t record, const std::string& key) const;
    // Whether the empty line that ends the list stands inside record i's section (the last one
    // read) with a line of that key after it, before another section begins.
    bool HasKeyLineAfterEnd(size_t record, const std::string& key) const;
    // The text of record i's section, as it stood in the list (carriage returns removed).
    const std::string& SectionText(size_t record) const { return fSectionText[record]; }
    // What the reading did not reach; empty when it read the whole list.
    const std::string& Unread() const { return fUnread; }
    // Whether what the reading did not reach holds a section (a dress not read).
    bool UnreadHoldsADress() const;

    const std::string& DressesFolder() const { return fDressesFolder; }
    std::string& Text() { return fText; }
    const std::vector<std::unique_ptr<DownloadRecord>>& Records() const { return fRecords; }
    const std::vector<std::string>& ImageNames() const { return fImageNames; }
    // Dress sections left out because a name in them could reach outside the dresses folder.
    int32_t RejectedRecords() const { return fRejected; }

private:
    // The title of a section (its text), or its place in the list when it has none.
    static std::string TitleOf(const std::string& section, size_t place);
    // Puts the new list (written at the POSIX path `fresh`) at the list's POSIX path `list` in
    // the place of the list read; false (error set) when it could not (it is still at `fresh`).
    bool ReplaceListRead(const std::string& list, const std::string& fresh, int& error);
    // Reads the list that waits in the set-aside folder `aside` for the names it names.
    void NoteWaitingList(int aside);

    std::string fDressesFolder;
    std::string fText;
    std::vector<std::unique_ptr<DownloadRecord>> fRecords;
    std::vector<std::string> fImageNames;
    int32_t fRejected = 0;
    bool fUnreadable = false;
    bool fMayNotRead = false;
    bool fLeadsOut = false;
    std::string fNotAFile;
    std::vector<std::string> fSectionText;      // one a record
    std::vector<size_t> fSectionPlace;          // one a record: its section's place in the list, from 1
    size_t fCutPlace = 0;                       // the place of the section the ending empty line stands in; 0: none
    std::vector<std::string> fRejectedTitles;   // one a refused section
    std::vector<bool> fRejectedTooLong;         // one a refused section
    std::vector<std::string> fRejectedText;     // the sections refused for their names
    std::string fUnread;
    std::set<std::string> fNamed;               // every picture name its sections name, in lower case
    std::set<std::string> fWaitingNamed;        // every picture name a list that waits names, in lower case
    bool fListWaits = false;
    bool fWaitingRead = true;
    // The list read, open until it is deleted or replaced: only that file goes.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        void Take(int other);
    } fRead;
    Seen fSeen;              // the list read, before it was read
    std::string fReadBytes;  // the list read, as it was read
    bool fAnotherList = false;
    bool fRewriteKept = false;
};
