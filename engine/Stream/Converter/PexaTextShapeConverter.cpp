/*
 * Loads the text and cuts quoted strings, words and numbers out of it for the derived readers.
 * Each scan moves one shared cursor and copies its result out before returning. A word or number
 * that touches the end of the text throws before it is stored, because the scan must see the byte
 * that ends it.
 */
#include "engine/Stream/Converter/PexaTextShapeConverter.h"

namespace {

bool IsNumberByte(uint8_t b) { return b == '.' || b == '-' || (b >= '0' && b <= '9'); }

}  // namespace

void PexaTextShapeConverter::LoadText()
{
    fText = ReadWholeText();
    fCursor = fText.data();
    fEnd = fText.data() + fText.size();
}

void PexaTextShapeConverter::FreeText()
{
    // The swap releases the buffer's memory; with both cursors null, a later Peek throws instead
    // of reading freed text.
    std::vector<uint8_t>().swap(fText);
    fCursor = fEnd = nullptr;
}

void PexaTextShapeConverter::SkipTo(uint8_t b)
{
    while (Peek() != b)
        Step();
}

void PexaTextShapeConverter::ReadQuoted(std::string& text)
{
    SkipTo('"');
    Step();
    const uint8_t* start = fCursor;
    SkipTo('"');
    text.assign(reinterpret_cast<const char*>(start), size_t(fCursor - start));
    Step();
}

void PexaTextShapeConverter::ReadWord(std::string& text)
{
    while (IsWhite(Peek()))
        Step();
    const uint8_t* start = fCursor;
    while (!IsWhite(Peek()))
        Step();
    text.assign(reinterpret_cast<const char*>(start), size_t(fCursor - start));
}

void PexaTextShapeConverter::ReadNumberText(std::string& text)
{
    // Separators such as ';' and ',' need no handling: "-12.5;" gives -12.5. Digits inside a name
    // count too, so callers must move past names first.
    while (!IsNumberByte(Peek()))
        Step();
    const uint8_t* start = fCursor;
    while (IsNumberByte(Peek()))
        Step();
    text.assign(reinterpret_cast<const char*>(start), size_t(fCursor - start));
}

float PexaTextShapeConverter::ReadFloat()
{
    std::string text;
    ReadNumberText(text);
    return PexaTextToFloat(text);
}

int32_t PexaTextShapeConverter::ReadInt()
{
    std::string text;
    ReadNumberText(text);
    return PexaTextToLong(text);
}
