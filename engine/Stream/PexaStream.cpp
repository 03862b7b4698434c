/*
 * Supplies do-nothing defaults for the basic transfers and builds the typed operators on them.
 * Numbers go through ReadOrdered or WriteOrdered, which reverse the bytes while fSwap is set;
 * single characters and text bypass that step. Extractions end in ReadExactly, which turns a short
 * count from Read into an exception, so callers can chain operators without testing results.
 */
#include "engine/Stream/PexaStream.h"

#include "engine/Core/PexaError.h"

#include <algorithm>
#include <cstring>

PexaStream::~PexaStream() = default;

int32_t PexaStream::Read(void*, int32_t) { return 0; }
int32_t PexaStream::Write(const void*, int32_t) { return 0; }
int32_t PexaStream::Seek(int32_t, int32_t) { return 0; }
int32_t PexaStream::GetPosition() { return 0; }
int32_t PexaStream::GetSize() { return 0; }
void PexaStream::SetSize(int32_t) {}
PexaDataBase* PexaStream::GetDataBase() { return nullptr; }

void PexaStream::ReadExactly(void* buffer, int32_t length)
{
    if (Read(buffer, length) != length)
        PEXA_THROW(kPexaErrOutOfRange);
}

void PexaStream::WriteExactly(const void* buffer, int32_t length)
{
    Write(buffer, length);
}

void PexaStream::ReadOrdered(void* value, int32_t size)
{
    // A short read throws here, before the reversal, though part of the value may already be
    // overwritten.
    ReadExactly(value, size);
    if (fSwap)
        std::reverse(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + size);
}

void PexaStream::WriteOrdered(const void* value, int32_t size)
{
    // Reversing a copy leaves the caller's value untouched. The copy holds 4 bytes, so size must
    // not exceed that. The 16-bit value 0x0102 lies in little-endian memory as 02 01 and is
    // written as 01 02.
    uint8_t bytes[4];
    std::memcpy(bytes, value, size);
    if (fSwap)
        std::reverse(bytes, bytes + size);
    WriteExactly(bytes, size);
}

PexaStream& PexaStream::operator>>(char& value)
{
    ReadExactly(&value, 1);
    return *this;
}

PexaStream& PexaStream::operator>>(int16_t& value)
{
    ReadOrdered(&value, 2);
    return *this;
}

PexaStream& PexaStream::operator>>(uint16_t& value)
{
    ReadOrdered(&value, 2);
    return *this;
}

PexaStream& PexaStream::operator>>(int32_t& value)
{
    ReadOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator>>(uint32_t& value)
{
    ReadOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator>>(float& value)
{
    ReadOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator>>(bool& value)
{
    // A separate word leaves value unchanged when the read throws.
    uint16_t word = 0;
    ReadOrdered(&word, 2);
    value = word != 0;
    return *this;
}

PexaStream& PexaStream::operator>>(char* text)
{
    uint8_t length = 0;
    ReadExactly(&length, 1);
    ReadExactly(text, length);
    // The length byte is at most 255, so the zero lands no further than text[255], the last place
    // in a 256-byte buffer.
    text[length] = '\0';
    return *this;
}

PexaStream& PexaStream::operator>>(std::string& text)
{
    char buffer[256];
    *this >> buffer;
    // Copying stops at the first zero byte, so text after an embedded zero is dropped.
    text.assign(buffer);
    return *this;
}

PexaStream& PexaStream::operator<<(char value)
{
    WriteExactly(&value, 1);
    return *this;
}

PexaStream& PexaStream::operator<<(int16_t value)
{
    WriteOrdered(&value, 2);
    return *this;
}

PexaStream& PexaStream::operator<<(uint16_t value)
{
    WriteOrdered(&value, 2);
    return *this;
}

PexaStream& PexaStream::operator<<(int32_t value)
{
    WriteOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator<<(uint32_t value)
{
    WriteOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator<<(float value)
{
    WriteOrdered(&value, 4);
    return *this;
}

PexaStream& PexaStream::operator<<(bool value)
{
    uint16_t word = value ? 1 : 0;
    WriteOrdered(&word, 2);
    return *this;
}

PexaStream& PexaStream::operator<<(const char* text)
{
    size_t n = text ? std::strlen(text) : 0;
    // Null counts as an empty text. A text of 300 bytes is cut to 255, the largest count one byte
    // holds.
    uint8_t length = static_cast<uint8_t>(std::min<size_t>(n, 255));
    WriteExactly(&length, 1);
    WriteExactly(text, length);
    return *this;
}

PexaStream& PexaStream::operator<<(const std::string& text)
{
    // At most the first 255 bytes, then written as a C string (up to a zero byte).
    char buffer[256];
    size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return *this << static_cast<const char*>(buffer);
}
