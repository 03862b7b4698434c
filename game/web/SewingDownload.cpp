/*
 * Turns a text of bracketed sections into DownloadRecords and passes them to a CTrn2Sewing. The
 * constructor runs the whole path: LoadAssetList fetches the page through a CCmnInternet,
 * ParsePage strips the carriage returns and calls ParseRecords, and HandOver moves the records to
 * the owner. ParseRecords cuts the text with NextLine, fills the fields through a key table and
 * keeps only records whose names pass IsSafeFileName and NamesFit. The static routines hold no
 * state, so another list can be read with its own table of keys.
 */
#include "game/web/SewingDownload.h"

#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CStagedPictures.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/web/CCmnInternet.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Each key is exactly six characters long, because ParseKeyValue compares it with the first
// kKeyLength characters of a line; a longer key would never match.
constexpr std::array<CSewingDownload::KeyField, 8> kPageKeys{{
    {"previw", &DownloadRecord::PreviewFile},
    {"thumbn", &DownloadRecord::ThumFile},
    {"body01", &DownloadRecord::Body1},
    {"body02", &DownloadRecord::Body2},
    {"body03", &DownloadRecord::Body3},
    {"body04", &DownloadRecord::Body4},
    {"body05", &DownloadRecord::Body5},
    {"body06", &DownloadRecord::Body6},
}};

// The extension of a dress picture's file.
constexpr std::string_view kPictureExtension = ".png";

void RemoveAll(std::string& text, char c)
{
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

bool NamesNothing(const DownloadRecord& r)
{
    for (const std::string* name : {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6,
                                    &r.PreviewFile, &r.ThumFile})
        if (!name->empty())
            return false;
    return true;
}

bool RecordIsSafe(const DownloadRecord& r)
{
    for (const std::string* name : {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6,
                                    &r.PreviewFile, &r.ThumFile})
        if (!CSewingDownload::IsSafeFileName(*name))
            return false;
    return true;
}

} // namespace

std::span<const CSewingDownload::KeyField> CSewingDownload::PageKeys()
{
    return kPageKeys;
}

std::string_view CSewingDownload::NextLine(std::string_view& text)
{
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::string CSewingDownload::NextLine(std::string& text)
{
    std::string_view rest = text;
    // The line is copied out before the erase, since the views point into text itself. For "ab", a
    // line feed and "cd", the rest is "cd", so 5 - 2 = 3 characters are erased.
    std::string line(NextLine(rest));
    text.erase(0, text.size() - rest.size());
    return line;
}

bool CSewingDownload::IsSectionLine(std::string_view line)
{
    return line.find('[') != std::string_view::npos && line.find(']') != std::string_view::npos;
}

void CSewingDownload::ParseKeyValue(DownloadRecord& record, std::string_view line)
{
    ParseKeyValue(record, line, kPageKeys);
}

// A line without '=' gives an empty value and so empties the field of a matching key. A repeated
// key overwrites the earlier value, and an unknown key changes nothing. "body01=d 01" sets Body1
// to "d01".
void CSewingDownload::ParseKeyValue(DownloadRecord& record, std::string_view line, std::span<const KeyField> keys)
{
    std::string_view key = line.substr(0, size_t(kKeyLength));
    size_t sep = line.find(kSeparator);
    std::string value(sep == std::string_view::npos ? std::string_view() : line.substr(sep + 1));
    StripSpaces(value);
    for (const KeyField& k : keys) {
        if (key == k.key) {
            record.*k.field = std::move(value);
            return;
        }
    }
}

void CSewingDownload::ClearRecord(DownloadRecord& record)
{
    for (std::string* name : {&record.Body1, &record.Body2, &record.Body3, &record.Body4, &record.Body5,
                              &record.Body6, &record.PreviewFile, &record.ThumFile})
        name->clear();
    record.Downloaded = false;
    record.Imported = false;
}

void CSewingDownload::StripSpaces(std::string& text)
{
    RemoveAll(text, ' ');
    RemoveAll(text, '\n');
    RemoveAll(text, '\r');
}

void CSewingDownload::StripCarriageReturns(std::string& text)
{
    RemoveAll(text, '\r');
}

bool CSewingDownload::IsSafeFileName(std::string_view name)
{
    if (name.empty())
        return true;  // names nothing
    if (name.size() > size_t(kMaxNameLength))
        return false;
    auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    // Splitting at the first dot leaves a second dot in the extension, where the letter and digit
    // test refuses it: "a.b.c" gives the stem "a" and the extension "b.c". ".png" fails for its
    // empty stem, "d01." for its empty extension.
    size_t dot = name.find('.');
    std::string_view stem = name.substr(0, dot);
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(), plain))
        return false;
    if (dot == std::string_view::npos)
        return true;
    std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= size_t(kMaxExtensionLength) &&
           std::all_of(extension.begin(), extension.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

bool CSewingDownload::NamesFit(const DownloadRecord& record)
{
    const size_t most = size_t(kMaxNameLength);
    if (record.PreviewFile.size() > most)
        return false;
    // The extension takes 4 characters, so a picture name of 251 still fits the limit of 255 and
    // one of 252 does not.
    for (const std::string& name : CSewingAssetDownloader::DressFileNames(record))
        if (name.size() + kPictureExtension.size() > most || CStagedPictures::StagingName(name).size() > most)
            return false;
    return true;
}

CSewingDownload::ParseResult CSewingDownload::ParseRecords(std::string_view text, std::span<const KeyField> keys,
                                                           size_t firstPlace)
{
    ParseResult result;
    std::string_view line = NextLine(text);
    if (text.empty())
        return result;
    // Starts one below the first place because the loop raises it before each section. Dropped
    // sections are counted too, so a reported place matches the text.
    size_t section = firstPlace - 1;
    for (;;) {
        if (!IsSectionLine(line))
            break;
        // Only kept records count towards the limit; rejected and empty sections do not use it up.
        if (result.records.size() >= size_t(kMaxRecords)) {
            result.truncated = true;
            break;
        }
        auto record = std::make_unique<DownloadRecord>();
        ClearRecord(*record);
        ++section;
        for (;;) {
            // On leaving this loop, line holds either the header of the next section, which the
            // outer loop tests next, or an empty line, which fails that test and ends the list.
            line = NextLine(text);
            if (line.empty() || IsSectionLine(line))
                break;
            ParseKeyValue(*record, line, keys);
        }
        if (!RecordIsSafe(*record)) {
            ++result.rejected;
            std::fprintf(stderr, "dress list: section %zu skipped: a name in it is not a plain file name\n",
                         section);
        }
        else if (!NamesFit(*record)) {
            ++result.rejected;
            std::fprintf(stderr,
                         "dress list: section %zu skipped: the file names of its pictures would be longer than %d "
                         "characters\n",
                         section, kMaxNameLength);
        }
        else if (!NamesNothing(*record))
            result.records.push_back(std::move(record));
        if (text.empty())
            break;
    }
    return result;
}

CSewingDownload::ParseResult CSewingDownload::ParsePage(std::string text)
{
    StripCarriageReturns(text);
    return ParseRecords(text, kPageKeys);
}

CSewingDownload::CSewingDownload(CTrn2Sewing* owner) : fOwner(owner)
{
    LoadAssetList();
    HandOver();
}

CSewingDownload::~CSewingDownload() = default;

void CSewingDownload::LoadAssetList()
{
    CCmnInternet client;
    const std::string url = "http://" + client.GetWebSite() + client.GetPathToWebPage();
    if (!client.FetchPage(url))
        return;
    // Set before the parsing, so a page that yields no records still counts as read.
    fPageRead = true;
    fRecords = ParsePage(client.ReadFetchedPage()).records;
}

void CSewingDownload::HandOver()
{
    // Each record is moved out, so its pointer here is null afterwards. Without an owner the
    // records are destroyed by the clear below.
    for (auto& record : fRecords)
        if (fOwner)
            fOwner->AddAsset(std::move(record));
    fRecords.clear();
}
