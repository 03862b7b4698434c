// The installer's list of dress packages, assets.txt in the dresses folder: read, parsed into one
// record per dress with the list reader the sewing room uses, and turned into the names of the
// pictures to import. The list stays where it is until its dresses are installed; the installer
// then leaves in it only what was not installed (or deletes it when that is nothing). A list over
// a limit is an error, never a list cut short.
#pragma once

#include "game/web/SewingDownload.h"

#include <cstdint>
#include <memory>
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
    // or it cannot be read (then Unreadable() tells which). A list longer than kMaxListBytes
    // throws PexaError (text empty).
    bool ReadAssetList();
    // The list is there but could not be opened or read.
    bool Unreadable() const { return fUnreadable; }
    void StripCarriageReturns();
    // Turns the text into the records, in file order, and keeps each section's own text and the
    // text the reading did not reach (after the empty line that ends the list, or all of it when
    // it does not begin with a section). A list of more than kMaxRecords dresses throws
    // PexaError and leaves no record of it.
    void ParseAssetRecords();
    void ParseKeyValueLine(DownloadRecord& record, const std::string& line);
    // Appends the 25 picture names of every record, in file order.
    void BuildImageList();
    void AddNumberedImageName(const std::string& name, int32_t n);
    // Deletes the list, once its dresses are installed; PexaError when it cannot.
    void DeleteAssetList();
    // Leaves in the list only what is still to install: the sections of the records that are
    // not done (done[i] for record i), the sections refused for their names, and the text that
    // was not read. Deletes the list when nothing is left. The new list replaces the old one
    // whole (written beside it, then renamed); PexaError when it cannot.
    void KeepUndone(const std::vector<bool>& done);
    // Removes a new list that a stopped rewrite left (it is never read: the list is the old one).
    void DropLeftoverRewrite();
    // The list was read and holds nothing: no dress, nothing refused, nothing left unread.
    bool NamesNothing() const;
    // The PNG pictures in the dresses folder (what a list would name), but for the one called
    // `except`.
    int32_t PicturesInFolder(const std::string& except) const;

    // The name a parent reads for record i: its section's title (the text between "[" and
    // "]"), or, for a section without one, its place in the list ("dress 2 of the list").
    std::string DressTitle(size_t record) const;
    // The titles of the sections refused for their names, in list order, named as DressTitle does.
    const std::vector<std::string>& RejectedTitles() const { return fRejectedTitles; }
    // The text of record i's section, as it stood in the list (carriage returns removed).
    const std::string& SectionText(size_t record) const { return fSectionText[record]; }
    // What the reading did not reach; empty when it read the whole list.
    const std::string& Unread() const { return fUnread; }

    const std::string& DressesFolder() const { return fDressesFolder; }
    std::string& Text() { return fText; }
    const std::vector<std::unique_ptr<DownloadRecord>>& Records() const { return fRecords; }
    const std::vector<std::string>& ImageNames() const { return fImageNames; }
    // Dress sections left out because a name in them could reach outside the dresses folder.
    int32_t RejectedRecords() const { return fRejected; }

private:
    // The title of a section (its text), or its place in the list when it has none.
    static std::string TitleOf(const std::string& section, size_t place);

    std::string fDressesFolder;
    std::string fText;
    std::vector<std::unique_ptr<DownloadRecord>> fRecords;
    std::vector<std::string> fImageNames;
    int32_t fRejected = 0;
    bool fUnreadable = false;
    std::vector<std::string> fSectionText;      // one a record
    std::vector<size_t> fSectionPlace;          // one a record: its section's place in the list, from 1
    std::vector<std::string> fRejectedTitles;   // one a refused section
    std::vector<std::string> fRejectedText;     // the sections refused for their names
    std::string fUnread;
};
