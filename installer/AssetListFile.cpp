#include "installer/AssetListFile.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"

#include <algorithm>
#include <array>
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

PexaWinFilePath ListPath(const std::string& dressesFolder)
{
    return PexaWinFilePath(dressesFolder + CAssetListFile::kFileName, 0, 0);
}

} // namespace

bool CAssetListFile::ReadAssetList()
{
    fText.clear();
    PexaWinFileStream file;
    file.SetPath(ListPath(fDressesFolder));
    if (!file.Exists())
        return false;
    std::string text;
    bool tooLong = false;
    try {
        file.Open(kPexaFileRead, false, false);
        const int32_t size = file.GetSize();
        tooLong = size < 0 || size > kMaxListBytes;
        if (!tooLong && size > 0) {
            text.assign(size_t(size), '\0');
            file.Read(text.data(), size);
        }
        // The size is the low 32 bits of the file's: a byte past it means a longer file.
        char more = 0;
        try {
            tooLong = tooLong || file.Read(&more, 1) == 1;
        } catch (const PexaError&) {
        }
        file.Close();
    } catch (const PexaError&) {
        return false;
    }
    if (tooLong) {
        text.clear();
        throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                        fDressesFolder + kFileName + " is longer than " + std::to_string(kMaxListBytes) + " bytes");
    }
    fText = std::move(text);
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
    if (result.truncated)
        throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                        fDressesFolder + kFileName + " lists more than " + std::to_string(kMaxRecords) + " dresses");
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

void CAssetListFile::DeleteAssetList()
{
    PexaWinFileStream file;
    file.SetPath(ListPath(fDressesFolder));
    file.Delete();
}
