// Spoken lines: espeak-ng, through its library, says a sentence into memory at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SampleSpeaker {
public:
    struct Line {
        std::string text;
        std::string voice;
        int32_t pitch = 50;
        int32_t speed = 150;
    };

    // Says the lines ahead of time, up to `parallel` at once, and keeps what was said until
    // Speak asks for it (once). A line that fails here is said again, and fails, in Speak.
    static void SpeakAhead(const std::vector<Line>& lines, int32_t rate, int32_t parallel);

    // Mono 16-bit samples at `rate` of the sentence (UTF-8) in the espeak-ng voice (such as
    // "en+f4"), at a pitch of 0 to 100 and a speed in words per minute. A voice espeak-ng does
    // not know, or a failed synthesis, throws SampleDataError at `where`.
    static std::vector<int16_t> Speak(const std::string& text, const std::string& voice, int32_t pitch,
                                      int32_t speed, int32_t rate, const std::string& where);
};
