/*
 * Builds numbered button names for a panel's kind, registers the buttons that exist with the
 * panel's button set and turns their clicks into choices. Build fills the two name lists first;
 * grouping, enabling and the sorting of a click into shape or colour then work by looking names up
 * in them. The chosen flags start from the first-visit flag, and OnChoice sets them after that.
 */
#include "game/hub/mirror/CMirrorSubDlg.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/hub/mirror/MirrorButtonEntry.h"

#include <algorithm>
#include <memory>

// Shared by all panels and raised before use, so the first group is 101 and groups of different
// panels do not share a number.
int32_t CMirrorSubDlg::sGroupCounter = 100;

namespace {

const char* const kShapePrefix[3] = {"CHWK_BSHAPEICON", "CHWK_HSTYLEICON", "CHWK_ESHAPEICON"};
const char* const kColourPrefix[3] = {"CHWK_BODYSWATCH", "CHWK_HAIRSWATCH", "CHWK_EYESWATCH"};
// Indexed by kind like the prefixes above: kind 2 has 4 shapes and 3 colours, so its shape names
// run from CHWK_ESHAPEICON1 to CHWK_ESHAPEICON4.
const int32_t kShapeCount[3] = {6, 6, 4};
const int32_t kColourCount[3] = {5, 5, 3};
const char* const kPrincessCode[3] = {"NY", "VR", "KS"};

std::vector<std::string> Numbered(const char* prefix, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t i = 1; i <= count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// After the first visit both chosen flags start true, so IsComplete holds before a click.
CMirrorSubDlg::CMirrorSubDlg(bool firstVisit, CMirrorInhibiteur* inhibitor)
    : fColourChosen(!firstVisit), fShapeChosen(!firstVisit), fFirstVisit(firstVisit)
{
    fButtons.SetInhibitor(inhibitor);
}

CMirrorSubDlg::~CMirrorSubDlg() = default;

std::vector<std::string> CMirrorSubDlg::ShapeNames(int32_t kind)
{
    if (kind < 0 || kind > 2)
        return {};
    return Numbered(kShapePrefix[kind], kShapeCount[kind]);
}

std::vector<std::string> CMirrorSubDlg::ColourNames(int32_t kind)
{
    if (kind < 0 || kind > 2)
        return {};
    return Numbered(kColourPrefix[kind], kColourCount[kind]);
}

void CMirrorSubDlg::Build(int32_t kind, CTrn2DolSprite* /*model*/, LxPXTDatabase* resources, int32_t princess,
                          LxDBInterface* builder)
{
    fKind = kind;
    fResources = resources;
    fShapeNames = ShapeNames(kind);
    fColourNames = ColourNames(kind);
    if (kind == 2 && builder) {
        auto patch = std::make_unique<LxImage>();
        // The princess is clamped to the code table: 5 becomes 2 and gives CHWK_EYESPATCHKS_IMG.
        builder->SetupImage(patch.get(), std::string("CHWK_EYESPATCH") + kPrincessCode[std::clamp(princess, 0, 2)] + "_IMG", -1);
        patch->SetElementName("Patch");
        patch->SetPosition(-96.0f, -183.0f, -1.0f);
        AddChild(patch.release());
    }
    AddGroup(fShapeNames);
    AddGroup(fColourNames);
    fButtons.AddListener(this);
    if (fFirstVisit)
        DisableColours();
}

void CMirrorSubDlg::AddGroup(const std::vector<std::string>& names)
{
    const int32_t group = ++sGroupCounter;
    int32_t position = 0;
    for (const std::string& name : names) {
        // Counted before the lookup, so a missing button leaves a gap: without the third one, the
        // fourth still gets position 4.
        ++position;
        LxButton* button = FindButton(name);
        if (!button)
            continue;  // the screen lacks it: the panel goes without
        MirrorButtonEntry entry;
        entry.group = group;
        entry.enabled = true;
        entry.flashing = false;
        entry.period = 750;
        entry.cue.resources = fResources;
        entry.cue.clickSound = "CHWK_CHOOSE_SFX";
        entry.cue.lockInput = false;
        entry.position = position;
        fButtons.AddButton(button, entry);
    }
}

void CMirrorSubDlg::EnableColours()
{
    for (const std::string& name : fColourNames)
        if (LxButton* button = FindButton(name)) {
            button->SetDisabled(false);
            button->SetFlags(button->GetFlags() | kPexaCanvasElementPixelHit);
        }
}

void CMirrorSubDlg::DisableColours()
{
    for (const std::string& name : fColourNames)
        if (LxButton* button = FindButton(name)) {
            button->SetDisabled(true);
            // Clears the other flags too, not just the pixel hit that EnableColours adds back.
            button->SetFlags(0);
        }
}

void CMirrorSubDlg::ShowPanel()
{
    mHide = 0;
}

void CMirrorSubDlg::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == kMirrorMsgClick) {
        // Sent before OnChoice checks the button, so listeners get it for a disabled one as well.
        BroadcastMessage(kMirrorMsgClick, data);
        OnChoice(static_cast<MirrorButtonEntry*>(data));
        return;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

void CMirrorSubDlg::OnChoice(MirrorButtonEntry* entry)
{
    if (!entry || !entry->button || entry->button->IsDisabled())
        return;
    fLastChoice.kind = fKind;
    const std::string& name = entry->button->GetElementName();
    if (Contains(fShapeNames, name)) {
        fLastChoice.which = 0;
        fShapeChosen = true;
        EnableColours();
    }
    if (Contains(fColourNames, name)) {
        fLastChoice.which = 1;
        fColourChosen = true;
    }
    BroadcastMessage(fKind, entry);
    // Points at a member that the next choice overwrites, so a listener that needs it later has to
    // copy it.
    BroadcastMessage(kMirrorMsgStepVoice, &fLastChoice);
}
