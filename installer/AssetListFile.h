// The installer's list of dress packages, assets.txt in the dresses folder: read once (and then
// deleted), parsed into one record per dress with the list reader the sewing room uses, and
// turned into the names of the pictures to import.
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
    // A longer list is read only this far.
    static constexpr int32_t kMaxListBytes = 4 * 1024 * 1024;
    // The pictures of one dress: four frames of six bodies, then the thumbnail.
    static constexpr int32_t kNamesPerRecord = 25;

    // `dressesFolder` ends with its separator; the list is dressesFolder + "assets.txt".
    explicit CAssetListFile(std::string dressesFolder);

    // The keys of the list: "thumbn", "body01" ... "body06" (there is no preview key).
    static std::span<const CSewingDownload::KeyField> ListKeys();

    // Reads the list into the text and deletes the file; false (text empty) when there is no
    // list or it cannot be read. A list that cannot be deleted is still returned.
    bool ReadAssetList();
    void StripCarriageReturns();
    // Turns the text into the records, in file order.
    void ParseAssetRecords();
    void ParseKeyValueLine(DownloadRecord& record, const std::string& line);
    // Appends the 25 picture names of every record, in file order.
    void BuildImageList();
    void AddNumberedImageName(const std::string& name, int32_t n);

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
