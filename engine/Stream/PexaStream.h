// The abstract stream through which the engine reads and writes every byte, with the typed
// operators that give every engine file its big-endian byte order.
#pragma once

#include <cstdint>
#include <string>

class PexaDBObject;
class PexaDataBase;

enum PexaSeekMode : int32_t {
    kPexaSeekStart = 0,    // offset is the position
    kPexaSeekEnd = 1,      // position = size - offset (the offset counts backwards)
    kPexaSeekCurrent = 2,  // position = current + offset
};

class PexaStream {
public:
    PexaStream() = default;
    PexaStream(const PexaStream&) = delete;
    PexaStream& operator=(const PexaStream&) = delete;
    virtual ~PexaStream();

    // Lengths, positions and sizes are signed 32-bit byte counts. The base versions do nothing.
    virtual int32_t Read(void* buffer, int32_t length);
    virtual int32_t Write(const void* buffer, int32_t length);
    virtual int32_t Seek(int32_t offset, int32_t mode);
    virtual int32_t GetPosition();
    virtual int32_t GetSize();
    virtual void SetSize(int32_t size);
    // The resource database that owns this stream, or null.
    virtual PexaDataBase* GetDataBase();

    // While set (always, from construction), multi-byte values are byte-reversed between
    // memory and stream, so that files are big-endian on this little-endian host.
    bool IsSwapping() const { return fSwap; }

    // The database object being read or written through this stream, or null.
    PexaDBObject* GetTag() const { return fTag; }
    void SetTag(PexaDBObject* tag) { fTag = tag; }

    // Typed operators. Every extraction reads exactly its bytes or throws PexaError code 3
    // ("Out of range"); nothing is ever read beyond the end of the data.
    PexaStream& operator>>(char& value);
    PexaStream& operator>>(int16_t& value);
    PexaStream& operator>>(uint16_t& value);
    PexaStream& operator>>(int32_t& value);
    PexaStream& operator>>(uint32_t& value);
    PexaStream& operator>>(float& value);
    PexaStream& operator>>(bool& value);            // 16 bits, true when not zero
    PexaStream& operator>>(char* text);             // length byte n, n bytes; buffer of 256 bytes
    PexaStream& operator>>(std::string& text);

    PexaStream& operator<<(char value);
    PexaStream& operator<<(int16_t value);
    PexaStream& operator<<(uint16_t value);
    PexaStream& operator<<(int32_t value);
    PexaStream& operator<<(uint32_t value);
    PexaStream& operator<<(float value);
    PexaStream& operator<<(bool value);             // 16 bits, 0 or 1
    PexaStream& operator<<(const char* text);       // at most 255 bytes, after a length byte
    PexaStream& operator<<(const std::string& text);

    // Class streamers: an object streams itself with its ReadClassData / WriteClassData.
    template <class T>
        requires requires(T& object, PexaStream& stream) { object.ReadClassData(stream); }
    PexaStream& operator>>(T& object)
    {
        object.ReadClassData(*this);
        return *this;
    }
    template <class T>
        requires requires(T& object, PexaStream& stream) { object.WriteClassData(stream); }
    PexaStream& operator<<(T& object)
    {
        object.WriteClassData(*this);
        return *this;
    }

private:
    void ReadExactly(void* buffer, int32_t length);
    void WriteExactly(const void* buffer, int32_t length);
    void ReadOrdered(void* value, int32_t size);
    void WriteOrdered(const void* value, int32_t size);

    bool fSwap = true;
    PexaDBObject* fTag = nullptr;
};
