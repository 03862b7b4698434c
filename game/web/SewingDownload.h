// The reader of the list of dresses: a text of sections, each opened by a line holding "[" and
// "]" and followed by key lines ("body01=name"). The sewing room reads it from the web page, the
// dress-package installer from its assets.txt; both share these line routines and the record loop
// and differ only in their table of keys.
#pragma once

#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrn2Sewing;

class CSewingDownload {
public:
    // A key of the list and the record field it fills.
    struct KeyField {
        const char* key;
        std::string DownloadRecord::*field;
    };

    // What the record loop produced.
    struct ParseResult {
        std::vector<std::unique_ptr<DownloadRecord>> records;
        // Sections dropped because one of their names could reach outside the picture folder, or
        // makes a name too long for a file.
        int32_t rejected = 0;
        // True when the list held more sections than kMaxRecords and its end was not read.
        bool truncated = false;
    };

    static constexpr int32_t kKeyLength = 6;
    static constexpr char kSeparator = '=';
    // The most dresses one list may bring; sections beyond are not read.
    static constexpr int32_t kMaxRecords = 4096;

    // Reads the web list page (the whole fetch runs here) and hands every record, in page
    // order, to the sewing room.
    explicit CSewingDownload(CTrn2Sewing* owner);
    virtual ~CSewingDownload();
    CSewingDownload(const CSewingDownload&) = delete;
    CSewingDownload& operator=(const CSewingDownload&) = delete;

    // Fetches the page named by the web client's settings and parses it; a page that cannot be
    // fetched leaves the list empty.
    void LoadAssetList();
    // Gives every record to the owner, which takes it, and empties the list.
    void HandOver();
    // Whether the page was fetched (an empty list then means the shop offers nothing).
    bool PageRead() const { return fPageRead; }

    // The keys of the web page: "previw", "thumbn", "body01" ... "body06".
    static std::span<const KeyField> PageKeys();

    // Cuts the text up to the first line feed out of the text and returns it without the line
    // feed; without a line feed the whole text is returned and the text becomes empty.
    static std::string NextLine(std::string& text);
    static std::string_view NextLine(std::string_view& text);
    static bool IsSectionLine(std::string_view line);
    // Applies one key line with the page's keys.
    static void ParseKeyValue(DownloadRecord& record, std::string_view line);
    // Applies one key line with the given keys: the key is the line's first six characters, the
    // value what follows the first '=' without blanks; the first key equal to it takes the value.
    static void ParseKeyValue(DownloadRecord& record, std::string_view line, std::span<const KeyField> keys);
    // Empties the eight names and clears Downloaded and Imported; leaves WarnSTDownload alone.
    static void ClearRecord(DownloadRecord& record);
    static void StripSpaces(std::string& text);
    static void StripCarriageReturns(std::string& text);

    // The longest name a file may have, and the longest extension.
    static constexpr int32_t kMaxNameLength = 255;
    static constexpr int32_t kMaxExtensionLength = 4;

    // A name from the list is used as a file name inside one folder, in a picture's name and on
    // the server, so it must be a plain name: 1 to 255 bytes of letters, digits, '_' and '-',
    // optionally followed by one extension of a dot and 1 to 4 letters or digits ("d01_th.png").
    // No separators, no dots elsewhere, no drive letters, no blanks or control characters. The
    // empty name names nothing and is allowed.
    static bool IsSafeFileName(std::string_view name);
    // Whether every name made from the record fits in kMaxNameLength bytes: the file of each of
    // its 25 pictures (the picture's name and ".png", on the server and in the dresses folder),
    // the name a picture is staged under in the picture store, and the preview's file. A dress
    // with a longer one could never arrive whole.
    static bool NamesFit(const DownloadRecord& record);

    // The record loop over a text whose carriage returns are already gone. The list must open
    // with a section line and an empty line ends it; a text of one line yields nothing. A section
    // naming a file unsafely, or whose names make one too long for a file name, is dropped,
    // counted and reported on standard error (by its place in the list, the text's first
    // section being at firstPlace); a section that names nothing is dropped.
    static ParseResult ParseRecords(std::string_view text, std::span<const KeyField> keys, size_t firstPlace = 1);
    // The web page: carriage returns removed, then the record loop with the page's keys.
    static ParseResult ParsePage(std::string text);

private:
    std::vector<std::unique_ptr<DownloadRecord>> fRecords;
    CTrn2Sewing* fOwner = nullptr;
    bool fPageRead = false;
};
