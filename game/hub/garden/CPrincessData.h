// The garden's keys per princess: the table of the princess guide (button, background,
// decoration with its place, guide voice and the hint voices by element message number) and
// the other voices and the ambience of each princess. Princess 0, 1 and 2 are Nerys (NY),
// Virra (VR) and Kessaly (KS), in the order of the user's IDPrincess.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GardenHint {
    int32_t message = 0;  // element message number
    std::string voice;    // voice-over spoken for it
};

struct GardenPrincessEntry {
    std::string buttonKey;      // Buttons row of the princess button
    std::string backgroundKey;  // garden background picture
    std::string code;           // princess code
    std::string decorationKey;  // decoration picture in the garden
    int16_t decorationX = 0;
    int16_t decorationY = 0;
    int16_t decorationZ = 0;
    std::string guideVoiceKey;  // hint of the princess button
    std::vector<GardenHint> hints;  // searched in order
};

class CPrincessData {
public:
    static constexpr int16_t kCount = 3;

    CPrincessData() = default;
    virtual ~CPrincessData() = default;

    // A princess index as the tables use it: a value outside 0-2 (a damaged or unset user row)
    // is taken as the nearest princess.
    static int16_t ClampIndex(int32_t index);

    // Appends the three entries in princess order.
    void BuildTable(std::vector<GardenPrincessEntry>& table) const;
    void ClearTable(std::vector<GardenPrincessEntry>& table) const;

    std::string GetCode(int16_t princess) const;
    std::string GetIdleVoice(int16_t princess) const;
    std::string GetQuitVoice(int16_t princess) const;
    std::string GetGoodbyeVoice(int16_t princess) const;
    std::string GetWelcomeVoice(int16_t princess) const;
    // The four voices of the first-visit tour: tower, enchanted world, sticker book, mirror.
    std::vector<std::string> GetFirstVisitVoices(int16_t princess) const;
    std::string GetAmbience(int16_t princess) const;
};
