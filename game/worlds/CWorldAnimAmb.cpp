/*
 * Plays a world's scenery animations at irregular intervals. The constructor copies the table rows
 * of its code into fEntries and puts their animations at rest, but nothing moves until Start sets
 * fRunning and restarts the stopwatches. From then on DoPeriodical calls Step, which compares each
 * entry's stopwatch with its own wait and draws a new wait whenever it plays. Animations are
 * looked up by name at each use, so an entry whose animation is absent is simply passed over.
 */
#include "game/worlds/CWorldAnimAmb.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "game/worlds/WorldsSupport.h"

namespace {

struct AmbientRow {
    const char* code;
    const char* name;
    uint32_t minimum, maximum, first;
};

// The three numbers are milliseconds: the shortest and longest wait between plays, then the wait
// before the first play. A first wait of 0 plays on the first pass after Start.
const AmbientRow kAmbientTable[] = {
    {"VR", "EWVR_LADYBUG_ANI", 10000, 20000, 10000},
    {"VR", "EWVR_BUTTERFLY_ANI", 10000, 20000, 15000},
    {"VR", "EWVR_JEWELSPARK_ANI", 10000, 20000, 5000},
    {"VR", "EWVR_BIRD_ANI", 45000, 60000, 30000},
    {"VR", "EWVR_WOMAN_ANI", 90000, 120000, 60000},
    {"VR", "EWVR_SQUIRREL_ANI", 45000, 60000, 20000},
    {"VR", "EWVR_MANSTALL_ANI", 90000, 120000, 120000},
    {"VR", "EWVR_WEATHERVANE_ANI", 10000, 20000, 5000},
    {"KS", "EWKS_BEETLE_ANI", 60000, 90000, 60000},
    {"KS", "EWKS_SPARKSMALL_ANI", 10000, 20000, 5000},
    {"KS", "EWKS_SPARKBIG_ANI", 15000, 30000, 10000},
    {"KS", "EWKS_CURTAIN_ANI", 60000, 75000, 12000},
    {"KS", "EWKS_COIN_ANI", 45000, 60000, 20000},
    {"KS", "EWKS_ORVATAIL_ANI", 30000, 45000, 0},
    {"KS", "EWKS_ORVAHEAD_ANI", 90000, 120000, 30000},
    {"NY", "EWNY_SPIRCORAL01_ANI", 10000, 20000, 5000},
    {"NY", "EWNY_SPIRCORAL02_ANI", 10000, 20000, 3000},
    {"NY", "EWNY_SPIRCORAL03_ANI", 10000, 20000, 8000},
    {"NY", "EWNY_SEAWEED01_ANI", 10000, 20000, 5000},
    {"NY", "EWNY_SEAWEED02_ANI", 10000, 20000, 8000},
    {"NY", "EWNY_TURTLE_ANI", 30000, 45000, 30000},
    {"NY", "EWNY_PINKFISH_ANI", 30000, 45000, 45000},
    {"NY", "EWNY_LIONFISH_ANI", 30000, 45000, 28000},
    {"NY", "EWNY_TROPICFISH_ANI", 45000, 60000, 60000},
    {"NY", "EWNY_JELLYFISH_ANI", 30000, 45000, 50000},
    {"NY", "EWNY_GUPPEL_ANI", 90000, 120000, 90000},
    {"NY", "EWNY_SEAHORSE_ANI", 30000, 45000, 75000},
    {"NY", "EWNY_BRISKO_ANI", 119000, 120000, 120000},
};

}  // namespace

CWorldAnimAmb::CWorldAnimAmb(CWorldsMainDlg* scene, const std::string& code) : fCode(code), fScene(scene)
{
    BuildList();
}

CWorldAnimAmb::~CWorldAnimAmb()
{
    Stop();
}

uint32_t CWorldAnimAmb::RandomDelay(uint32_t minimum, uint32_t maximum)
{
    // The arithmetic is done in 64 bits so that neither the + 1 nor the product can wrap. For
    // 10000 to 20000 the span is 10001; a random number of 32768 adds 5000 and gives 15000, and
    // 65535 adds 10000, so both ends can be reached.
    const uint64_t span = static_cast<uint64_t>(maximum) - minimum + 1;
    return minimum + static_cast<uint32_t>((WorldsClockRandom() * span) >> 16);
}

LxAnimation* CWorldAnimAmb::Find(const Entry& entry) const
{
    return fScene->FindAnimation(entry.name);
}

void CWorldAnimAmb::BuildList()
{
    fEntries.clear();
    for (const AmbientRow& row : kAmbientTable) {
        if (fCode != row.code)
            continue;
        Entry entry;
        entry.name = row.name;
        entry.minimum = row.minimum;
        entry.maximum = row.maximum;
        entry.next = row.first;
        fEntries.push_back(std::move(entry));
    }
    for (const Entry& entry : fEntries) {
        LxAnimation* animation = Find(entry);
        if (!animation)
            continue;
        animation->SetLoop(false);
        animation->SetFrameIndex(0, 0);
        animation->SetFlags(animation->GetFlags() | kPexaCanvasElementPixelHit);
        animation->Pause(true);
    }
}

void CWorldAnimAmb::Start()
{
    fRunning = true;
    for (Entry& entry : fEntries)
        entry.stopwatch.Restart(0);
}

void CWorldAnimAmb::Stop()
{
    fRunning = false;
    for (Entry& entry : fEntries)
        entry.stopwatch.Stop();
}

void CWorldAnimAmb::DoPeriodical()
{
    if (fRunning)
        Step();
}

void CWorldAnimAmb::Step()
{
    for (Entry& entry : fEntries) {
        if (entry.stopwatch.Elapsed() < entry.next)
            continue;
        LxAnimation* animation = Find(entry);
        // A skipped entry keeps its stopwatch running, so it stays due and plays on the first pass
        // at which its animation is paused in sequence 0 or 1.
        if (!animation || animation->GetSequenceIndex() > 1 || !animation->IsPaused())
            continue;
        animation->SetFrameIndex(animation->GetSequenceIndex(), 0);
        animation->Pause(false);
        animation->SetRewindAtEnd(true);
        // The new wait counts from the start of this play, not from its end.
        entry.next = RandomDelay(entry.minimum, entry.maximum);
        entry.stopwatch.Restart(0);
    }
}

void CWorldAnimAmb::Pause(bool pause)
{
    // Stays false when the scene has none of the animations; fRunning is then left as it was.
    bool any = false;
    for (Entry& entry : fEntries) {
        LxAnimation* animation = Find(entry);
        if (!animation)
            continue;
        any = true;
        if (pause) {
            animation->SetFrameIndex(animation->GetSequenceIndex(), 0);
            animation->Pause(true);
            entry.stopwatch.Stop();
        } else {
            // The wait in next is kept, so an entry waits its full time again after a pause,
            // however much had already passed.
            entry.stopwatch.Restart(0);
        }
    }
    if (any)
        fRunning = !pause;
}
