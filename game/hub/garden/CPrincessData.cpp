/*
 * Fixed key tables for the three princesses, and the lookups that copy out of them. Single-key
 * getters go through Keys, which clamps the index first, so an index out of range still yields a
 * valid row. BuildTable instead walks the rows in order and composes the hint voice names from the
 * princess code and a shared list of hint words. The class holds no state of its own; callers own
 * the tables and strings they receive.
 */
#include "game/hub/garden/CPrincessData.h"

#include <algorithm>

namespace {

struct PrincessKeys {
    const char* code;
    const char* button;
    const char* background;
    const char* decoration;
    int16_t x, y, z;
    const char* guide;
    const char* idle;
    const char* quit;
    const char* goodbye;
    const char* welcome;
    const char* firstVisit[4];
    const char* ambience;
};

// The row position is the princess index, so reordering rows changes which princess a stored index
// means. Raising kCount without adding a row would leave null pointers, from which a std::string
// must not be built.
const PrincessKeys kPrincesses[CPrincessData::kCount] = {
    {"NY", "MAIN_NYPRINCESS", "MAIN_NYGARDEN_BKG", "MAIN_NYROCHES_IMG", -34, -192, -5, "MAIN_NYPGUIDEBTN_VOF",
     "MAIN_NYGARDEN1_VOF", "MAIN_NYQUIT_VOF", "MAIN_NYGOODBYE_VOF", "MAIN_NYWELCOME2_VOF",
     {"MAIN_NYSTOWER_VOF", "MAIN_NYEWORLD_VOF", "MAIN_NYSSTORY_VOF", "MAIN_NYPMIRROR_VOF"}, "MAIN_NYGARDEN_AMB"},
    {"VR", "MAIN_VRPRINCESS", "MAIN_VRGARDEN_BKG", "MAIN_VRROCKS_IMG", 27, -192, -5, "MAIN_VRPGUIDEBTN_VOF",
     "MAIN_VRGARDEN1_VOF", "MAIN_VRQUIT_VOF", "MAIN_VRGOODBYE_VOF", "MAIN_VRWELCOME2_VOF",
     {"MAIN_VRSTOWER_VOF", "MAIN_VREWORLD_VOF", "MAIN_VRSSTORY_VOF", "MAIN_VRPMIRROR_VOF"}, "MAIN_VRGARDEN_AMB"},
    {"KS", "MAIN_KSPRINCESS", "MAIN_KSGARDEN_BKG", "MAIN_KSPALMIER_IMG", -66, -195, -5, "MAIN_KSPGUIDEBTN_VOF",
     "MAIN_KSGARDEN1_VOF", "MAIN_KSQUIT_VOF", "MAIN_KSGOODBYE_VOF", "MAIN_KSWELCOME2_VOF",
     {"MAIN_KSSTOWER_VOF", "MAIN_KSEWORLD_VOF", "MAIN_KSSSTORY_VOF", "MAIN_KSPMIRROR_VOF"}, "MAIN_KSGARDEN_AMB"},
};

// Element message number and the word of its hint voice, in search order.
const struct {
    // Messages 1008 and 1009 share one word and therefore one voice per princess.
    int32_t message;
    const char* word;
} kHints[] = {
    {1004, "ENCHWORLD"}, {1001, "STOWBTN"},   {1003, "CHWKBTN"},  {1005, "STARBTN"},  {1002, "CREDBTN"},
    {1010, "QUITBTN"},   {1008, "NEWPRINC1"}, {1009, "NEWPRINC1"}, {1012, "EMAILBTN"}, {1011, "DWNLOADBTN"},
};

const PrincessKeys& Keys(int16_t princess)
{
    return kPrincesses[CPrincessData::ClampIndex(princess)];
}

}  // namespace

int16_t CPrincessData::ClampIndex(int32_t index)
{
    // Clamping is done in 32 bits before narrowing, so a large value cannot wrap into the range:
    // -1 gives 0 and 70000 gives 2.
    return static_cast<int16_t>(std::clamp<int32_t>(index, 0, kCount - 1));
}

void CPrincessData::BuildTable(std::vector<GardenPrincessEntry>& table) const
{
    // Entries are added behind whatever the table already holds; filling the same table twice
    // without ClearTable gives six entries. For NY, message 1004 becomes "MAIN_NYENCHWORLD_VOF".
    for (const PrincessKeys& k : kPrincesses) {
        GardenPrincessEntry entry;
        entry.buttonKey = k.button;
        entry.backgroundKey = k.background;
        entry.code = k.code;
        entry.decorationKey = k.decoration;
        entry.decorationX = k.x;
        entry.decorationY = k.y;
        entry.decorationZ = k.z;
        entry.guideVoiceKey = k.guide;
        for (const auto& hint : kHints)
            entry.hints.push_back({hint.message, std::string("MAIN_") + k.code + hint.word + "_VOF"});
        table.push_back(std::move(entry));
    }
}

void CPrincessData::ClearTable(std::vector<GardenPrincessEntry>& table) const
{
    table.clear();
}

std::string CPrincessData::GetCode(int16_t princess) const
{
    return Keys(princess).code;
}

std::string CPrincessData::GetIdleVoice(int16_t princess) const
{
    return Keys(princess).idle;
}

std::string CPrincessData::GetQuitVoice(int16_t princess) const
{
    return Keys(princess).quit;
}

std::string CPrincessData::GetGoodbyeVoice(int16_t princess) const
{
    return Keys(princess).goodbye;
}

std::string CPrincessData::GetWelcomeVoice(int16_t princess) const
{
    return Keys(princess).welcome;
}

std::vector<std::string> CPrincessData::GetFirstVisitVoices(int16_t princess) const
{
    const PrincessKeys& k = Keys(princess);
    // The four elements are listed by hand, so a change to the size of firstVisit must be followed
    // here.
    return {k.firstVisit[0], k.firstVisit[1], k.firstVisit[2], k.firstVisit[3]};
}

std::string CPrincessData::GetAmbience(int16_t princess) const
{
    return Keys(princess).ambience;
}
