// The list of dresses (the web page, and assets.txt with the installer's keys): any bytes parse
// into at most the record limit, and every kept name is usable as a file name in its folder.
#include "game/web/SewingDownload.h"
#include "installer/AssetListFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {


void Check(const CSewingDownload::ParseResult& result, size_t size)
{
    if (result.records.size() > size_t(CSewingDownload::kMaxRecords) || result.records.size() > size)
        std::abort();
    for (const auto& r : result.records) {
        for (const std::string* name : {&r->Body1, &r->Body2, &r->Body3, &r->Body4, &r->Body5, &r->Body6,
                                        &r->PreviewFile, &r->ThumFile})
            if (!CSewingDownload::IsSafeFileName(*name) || name->find(' ') != std::string::npos ||
                name->find('\n') != std::string::npos || name->find('\r') != std::string::npos)
                std::abort();
        if (r->Downloaded || r->Imported || r->WarnSTDownload)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Check(CSewingDownload::ParsePage(text), size);

    CSewingDownload::StripCarriageReturns(text);
    CSewingDownload::ParseResult list = CSewingDownload::ParseRecords(text, CAssetListFile::ListKeys());
    Check(list, size);
    for (const auto& r : list.records)
        if (!r->PreviewFile.empty())
            std::abort();
    return 0;
}
