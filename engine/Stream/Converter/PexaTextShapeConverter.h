// The scanner shared by the block-structured model readers: the whole text in one buffer and
// a cursor over it. Every scan that runs into the end of the text throws PexaEndOfText, which
// the readers catch; it never leaves a converter.
#pragma once

#include "engine/Stream/Converter/Pexa3DShapeConverter.h"

#include <cstdint>
#include <string>
#include <vector>

struct PexaEndOfText {
    int32_t value = -1;
};

class PexaTextShapeConverter : public Pexa3DShapeConverter {
public:
    using Pexa3DShapeConverter::Pexa3DShapeConverter;

    // Reads the whole text (see ReadWholeText) and puts the cursor on its first byte.
    void LoadText();
    void FreeText();

    // Advances until the byte at the cursor is b; the cursor stays on it.
    void SkipTo(uint8_t b);
    // The text between the next two double quotes; the cursor ends past the second.
    void ReadQuoted(std::string& text);
    // After white space, the bytes up to the next white space (the cursor stays on it).
    void ReadWord(std::string& text);
    // After bytes that are not '.', '-' or a digit, the run of such bytes.
    void ReadNumberText(std::string& text);
    float ReadFloat();
    int32_t ReadInt();

    // The byte at the cursor, and a step past it.
    uint8_t Peek() const
    {
        if (fCursor >= fEnd)
            throw PexaEndOfText{};
        return *fCursor;
    }
    void Step()
    {
        if (fCursor >= fEnd || ++fCursor >= fEnd)
            throw PexaEndOfText{};
    }
    size_t Remaining() const { return size_t(fEnd - fCursor); }

    static bool IsWhite(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

protected:
    std::vector<uint8_t> fText;
    const uint8_t* fEnd = nullptr;
    const uint8_t* fCursor = nullptr;
};
