// The installer's list of dress packages, assets.txt in the dresses folder: read, parsed into one
// record per dress with the list reader the sewing room uses, and turned into the names of the
// pictures to import. The list stays where it is until its dresses are installed; the installer
// then deletes it. A list over a limit is an error, never a list cut short.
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
    // or it cannot be read. A list longer than kMaxListBytes throws PexaError (text empty).
    bool ReadAssetList();
    void StripCarriageReturns();
    // Turns the text into the records, in file order. A list of more than kMaxRecords dresses
    // throws PexaError and leaves no record of it.
    void ParseAssetRecords();
    void ParseKeyValueLine(DownloadRecord& record, const std::string& line);
    // Appends the 25 picture names of every record, in file order.
    void BuildImageList();
    void AddNumberedImageName(const std::string& name, int32_t n);
    // Deletes the list, once its dresses are installed; PexaError when it cannot.
    void DeleteAssetList();

    const std::string& DressesFolder() const { return fDressesFolder; }
    std::string& Text() { return fText; }
    const std::vector<std::unique_ptr<DownloadRecord>>& Records() const { return fRecords; }
    const std::vector<std::string>& ImageNames() const { return fImageNames; }
    // Dress sections left out because a name in them could reach outside the dresses folder.
    int32_t RejectedRecords() const { return fRejected; }

private:
    std::string fDressesFolder;
    std::string fText;
    std::vector<std::unique_ptr<DownloadRecord>> fRecords;
    std::vector<std::string> fImageNames;
    int32_t fRejected = 0;
};
