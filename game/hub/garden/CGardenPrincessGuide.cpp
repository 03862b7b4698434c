/*
 * Keeps two indices into one table of princess entries: the shown one, which the arrows move, and
 * the current one, which the garden is dressed for. Stepping changes the button alone; the
 * background, the decoration and the user record follow when ClickPrincess confirms. The hints are
 * looked up under the shown princess. The record is changed in memory and reaches the database in
 * the destructor, so the database must outlive the guide.
 */
#include "game/hub/garden/CGardenPrincessGuide.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "engine/Core/PexaError.h"
#include "game/hub/garden/CGardenDlg.h"

namespace {

constexpr int32_t kSourceAlpha = 6;
constexpr int32_t kOneMinusSourceAlpha = 7;

}  // namespace

CGardenPrincessGuide::CGardenPrincessGuide(CGardenDlg* dialog, LxDBInterface* builder, CTrn2Database* database)
    : fDialog(dialog), fBuilder(builder), fDatabase(database)
{
    Init();
}

CGardenPrincessGuide::~CGardenPrincessGuide()
{
    // An exception that leaves a destructor ends the program, so both handlers turn it into a
    // report.
    if (fDatabase && fUserRead) {
        try {
            fDatabase->SaveUser(fUser);
        } catch (const PexaError& e) {
            CGardenDlg::Report(e);
        } catch (...) {
            CGardenDlg::Report(PexaError(kPexaErrNull, 0, __FILE__, __LINE__, "the garden could not store the princess"));
        }
    }
    fKeys.ClearTable(fTable);
}

void CGardenPrincessGuide::Init()
{
    // The order matters: ResetIndices needs the user just read, and CreateSprites needs both the
    // table and the index.
    fKeys.BuildTable(fTable);
    ReadUser();
    ResetIndices();
    CreateSprites();
}

void CGardenPrincessGuide::ReadUser()
{
    fUserRead = fDatabase && fDatabase->GetCurrentUser(fUser);
}

void CGardenPrincessGuide::ResetIndices()
{
    // The stored number serves as an index into fTable from here on, so it is clamped before its
    // first use.
    fShown = fCurrent = CPrincessData::ClampIndex(fUser.IDPrincess);
}

void CGardenPrincessGuide::CreateSprites()
{
    if (!fDialog || !fBuilder)
        return;
    const GardenPrincessEntry& entry = fTable[fShown];

    auto* background = new LxImage;
    fBuilder->SetupImage(background, entry.backgroundKey, -1);
    background->SetPosition(-320.0f, -240.0f, 0.0f);
    background->SetMessageNumber(kBackground);
    fDialog->AddChild(background);
    fBackground = background;

    auto* button = new LxButton;
    fBuilder->SetupButton(button, entry.buttonKey, -1);
    button->SetPosition(-312.0f, -222.0f, -7.0f);
    button->SetMessageNumber(kPrincessButton);
    fDialog->AddChild(button);
    fPrincessButton = button;

    auto* decoration = new LxImage;
    fBuilder->SetupImage(decoration, entry.decorationKey, -1);
    decoration->SetPosition(entry.decorationX, entry.decorationY, entry.decorationZ);
    decoration->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    // Or-ing keeps the flags the image already has.
    decoration->SetFlags(decoration->GetFlags() | kPexaCanvasElementNoPick);
    fDialog->AddChild(decoration);
    fDecoration = decoration;
}

void CGardenPrincessGuide::ShowPrincessButton()
{
    // Sets up the existing button again instead of adding a new one, so the dialog's child and
    // fPrincessButton stay the same object.
    if (fBuilder && fPrincessButton)
        fBuilder->SetupButton(fPrincessButton, fTable[fShown].buttonKey, -1);
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->PlaySound(kLxSoundEffects, "MAIN_ARROW_SFX", fBuilder ? fBuilder->GetResourceList() : nullptr, -1, false,
                         false);
}

void CGardenPrincessGuide::Next()
{
    fShown = fShown == CPrincessData::kCount - 1 ? 0 : int16_t(fShown + 1);
    ShowPrincessButton();
}

void CGardenPrincessGuide::Previous()
{
    // Wraps below 0 to kCount - 1, as Next wraps from there to 0, so fShown stays a valid table
    // index.
    fShown = fShown == 0 ? int16_t(CPrincessData::kCount - 1) : int16_t(fShown - 1);
    ShowPrincessButton();
}

void CGardenPrincessGuide::PlayNow(const std::string& key)
{
    CGenVoiceOver* voice = CGardenDlg::s_voicePlayer;
    // A voice that is already the current one is left to run rather than started over.
    if (voice && !CGenVoiceOver::IsCurrentVoice(key))
        voice->Play(key, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, 0, 0);
}

bool CGardenPrincessGuide::ClickPrincess()
{
    if (fShown == fCurrent)
        return false;
    const GardenPrincessEntry& entry = fTable[fShown];
    // The first click only asks: it plays the question and returns false. The click that finds the
    // request pending makes the change.
    if (!fConfirmPending) {
        fConfirmPending = 1;
        PlayNow("MAIN_" + entry.code + "NEWPRINC2_VOF");
        return false;
    }
    fConfirmPending = 0;
    PlayNow("MAIN_" + entry.code + "GARDEN1_VOF");
    fUser.IDPrincess = fShown;
    fCurrent = fShown;
    if (fBuilder) {
        if (fBackground)
            fBuilder->SetupImage(fBackground, entry.backgroundKey, -1);
        if (fDecoration) {
            fBuilder->SetupImage(fDecoration, entry.decorationKey, -1);
            fDecoration->SetPosition(entry.decorationX, entry.decorationY, entry.decorationZ);
        }
    }
    return true;
}

void CGardenPrincessGuide::RollOver(int32_t message)
{
    const GardenPrincessEntry& entry = fTable[fShown];
    std::string voice;
    if (message == kPrincessButton) {
        voice = entry.guideVoiceKey;
    } else {
        for (const GardenHint& hint : entry.hints) {
            if (hint.message == message) {
                voice = hint.voice;
                break;
            }
        }
    }
    // An element without a hint leaves the string empty, and whatever is being spoken goes on.
    if (voice.empty())
        return;
    CGenVoiceOver* player = CGardenDlg::s_voicePlayer;
    if (player && !CGenVoiceOver::IsCurrentVoice(voice))
        player->Play(voice, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, 0, kHintDelay);
}
