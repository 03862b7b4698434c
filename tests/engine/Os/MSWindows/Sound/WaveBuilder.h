// Builds small RIFF/WAVE file images for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavetest {

inline void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

inline void Put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

// A chunk: tag, size (the body's unless given), body, pad byte after an odd body.
inline std::string Chunk(const char* tag, const std::string& body, int64_t size = -1)
{
    std::string s(tag, 4);
    Put32(s, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    s += body;
    if (body.size() & 1)
        s += '\0';
    return s;
}

inline std::string FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    std::string f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, uint16_t(channels * bits / 8));
    Put16(f, bits);
    return f;
}

inline std::string Fmt(uint16_t channels, uint32_t rate, uint16_t bits)
{
    return Chunk("fmt ", FmtBody(channels, rate, bits));
}

// "RIFF", the size (of what follows, unless given), "WAVE", the chunks.
inline std::string Riff(const std::string& chunks, int64_t size = -1)
{
    std::string s = "RIFF";
    Put32(s, size < 0 ? uint32_t(chunks.size() + 4) : uint32_t(size));
    return s + "WAVE" + chunks;
}

inline std::string Samples16(const std::vector<int16_t>& v)
{
    std::string s;
    for (int16_t x : v)
        Put16(s, uint16_t(x));
    return s;
}

// A mono 16-bit file of the given samples.
inline std::string Wave16(const std::vector<int16_t>& v, uint32_t rate = 22050)
{
    return Riff(Fmt(1, rate, 16) + Chunk("data", Samples16(v)));
}

// The left samples of an interleaved stereo pull.
inline std::vector<int16_t> Left(const std::vector<int16_t>& frames)
{
    std::vector<int16_t> l;
    for (size_t i = 0; i < frames.size(); i += 2)
        l.push_back(frames[i]);
    return l;
}

}  // namespace wavetest
