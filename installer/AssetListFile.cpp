#include "installer/AssetListFile.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

// The thumbnail's canvas name: its file name without the four-character extension.
std::string ThumbnailName(const std::string& thumFile)
{
    return thumFile.size() < 4 ? thumFile : thumFile.substr(0, thumFile.size() - 4);
}

} // namespace

CAssetListFile::CAssetListFile(std::string dressesFolder)
    : fDressesFolder(std::move(dressesFolder))
{
}

std::span<const CSewingDownload::KeyField> CAssetListFile::ListKeys()
{
    return kListKeys;
}

bool CAssetListFile::ReadAssetList()
{
    fText.clear();
    PexaWinFileStream file;
    file.SetPath(PexaWinFilePath(fDressesFolder + kFileName, 0, 0));
    if (!file.Exists())
        return false;
    try {
        file.Open(kPexaFileRead, false, false);
        int32_t size = std::min(file.GetSize(), kMaxListBytes);
        std::string text(size_t(std::max(size, int32_t(0))), '\0');
        if (!text.empty())
            file.Read(text.data(), int32_t(text.size()));
        file.Close();
        fText = std::move(text);
    } catch (const PexaError&) {
        fText.clear();
        return false;
    }
    try {
        file.Delete();
    } catch (const PexaError&) {
        // The list was read: the installation goes on, and the list stays for the next run.
        std::fprintf(stderr, "cannot delete %s%s\n", fDressesFolder.c_str(), kFileName);
    }
    return true;
}

void CAssetListFile::StripCarriageReturns()
{
    CSewingDownload::StripCarriageReturns(fText);
}

void CAssetListFile::ParseAssetRecords()
{
    CSewingDownload::ParseResult result = CSewingDownload::ParseRecords(fText, kListKeys);
    fText.clear();
    fRejected += result.rejected;
    for (auto& record : result.records)
        fRecords.push_back(std::move(record));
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
