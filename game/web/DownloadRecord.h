// One dress that can be downloaded or installed: the names of its pictures and its state.
#pragma once

#include <cstdint>
#include <string>

struct DownloadRecord {
    std::string Body1;
    std::string Body2;
    std::string Body3;
    std::string Body4;
    std::string Body5;
    std::string Body6;
    std::string PreviewFile;
    std::string ThumFile;
    bool Downloaded = false;
    bool Imported = false;
    int32_t RowNumber = 0;
    bool WarnSTDownload = false;
};
