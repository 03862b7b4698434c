/*
 * Runs the garden screen: SetUp finds the screen's elements, creates the helper parts and starts
 * the greeting, and DoPeriodical opens normal play once the greeting has finished. Mouse messages
 * are sorted by the element's message number; clicks either go to the guide and the quitting part
 * or are broadcast to the module. The guide supplies the voices and the ambience, so a change of
 * princess has to be passed on to the idle and quitting parts. Leaving is a state of its own in
 * which mouse input is dropped until the goodbye ends. The destructor stores the session before
 * the parts are deleted.
 */
#include "game/hub/garden/CGardenDlg.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "game/common/CCmnCtrlIdle.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/garden/CGardenDrgnFly.h"
#include "game/hub/garden/CGardenPrincessGuide.h"
#include "game/hub/garden/CGreetingFirstTime.h"
#include "game/hub/garden/CGreetingSubReturn.h"
#include "game/hub/garden/CQuitting.h"
#include "platform/win32/Kernel32.h"

#include <cstdio>

CGenVoiceOver* CGardenDlg::s_voicePlayer = nullptr;
// Static, so it outlives the dialog: coming back to the garden in the same run of the program
// finds the flags as the last visit left them.
std::map<std::string, bool> CGardenDlg::s_firstVisit;

namespace {

constexpr int32_t kSourceAlpha = 6;
constexpr int32_t kOneMinusSourceAlpha = 7;
constexpr uint32_t kNoPick = kPexaCanvasElementNoPick;
constexpr uint32_t kPixelHit = kPexaCanvasElementPixelHit;
constexpr int32_t kGoodbyeEnded = 2222;
constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";
constexpr const char* kQuitAnimation = "MAIN_QUIT_ANI";

LxMouseEvents* MouseEvents()
{
    LxCApplication* app = LxCApplication::GetInstance();
    return app ? app->GetMouseEvents() : nullptr;
}

void Unhide(LxAnimation* animation)
{
    while (animation->GetHideCounter() > 0)
        animation->Hide(false);
}

bool FileExists(const std::string& path)
{
    PexaWinFileStream stream;
    stream.SetPath(PexaWinFilePath(path, 0, 0));
    return stream.Exists();
}

}  // namespace

CGardenDlg::CGardenDlg(bool /*buildVirtualBase*/)
{
    // DoPeriodical makes the opposite call once the greeting is over.
    if (LxMouseEvents* mouse = MouseEvents())
        mouse->Enable(true);
    // Filled only when empty; otherwise each new garden would count as a first visit again.
    if (s_firstVisit.empty())
        for (const char* code : {"KS", "VR", "NY"})
            s_firstVisit.emplace(code, true);
}

CGardenDlg::~CGardenDlg()
{
    // The session is written through fDatabase, which DeleteParts deletes.
    SavePrevModule();
    DeleteParts();
}

PexaError CGardenDlg::MissingElement(const std::string& name)
{
    // Returned instead of thrown, so callers write the throw themselves and CGarden can use it for
    // the whole screen too.
    return PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "the garden's screen data lacks " + name);
}

void CGardenDlg::Report(const PexaError& error)
{
    std::string text = "The garden ran into a problem (" + std::to_string(error.code) + ": " +
                       PexaGetErrorString(error.code) + ")";
    if (!error.message.empty())
        text += ": " + error.message;
    text += ".";
    std::fprintf(stderr, "TRN2: %s\n", text.c_str());
    // The text has already gone to the error output, so a failing alert loses nothing. Its
    // exception is held here because SavePrevModule can call this from the destructor.
    try {
        LxSysAlert alert;
        alert.Show(text, 0x10, false);
    } catch (...) {
        // The alert could not show; the text went to the error output.
    }
}

void CGardenDlg::FindElements()
{
    // Both helpers throw on the first missing name, so after FindElements the element pointers are
    // not null and SetUpElements uses them without tests.
    auto animation = [this](const char* name) {
        LxAnimation* found = FindAnimation(name);
        if (!found)
            throw MissingElement(name);
        return found;
    };
    auto button = [this](const char* name) {
        LxButton* found = FindButton(name);
        if (!found)
            throw MissingElement(name);
        return found;
    };
    fWorlds = animation("MAIN_ENCHWORLD_ANI");
    fTower = animation("MAIN_STOWER_ANI");
    fStarStory = animation("MAIN_SSTORY_ANI");
    fMirror = animation("MAIN_PMIRROR_ANI");
    fCredits = animation("MAIN_CREDITS_ANI");
    fDragonflyAnimation = animation("MAIN_DRAGONFLUT_ANI");
    fToolbar = FindImage("MAIN_TOOLBAR_BKG");
    if (!fToolbar)
        throw MissingElement("MAIN_TOOLBAR_BKG");
    fDownload = button("MAIN_DOWNLOAD");
    fEmail = button("MAIN_EMAIL");
}

void CGardenDlg::SetUp()
{
    // The order matters. The elements come first, so a missing one stops the set-up before any
    // part exists. The guide needs the database, the idle and quitting parts take their voices
    // from the guide, and the idle part also takes the voice player. The greeting comes last
    // because it asks the guide for its code and voices.
    FindElements();
    s_voicePlayer = new CGenVoiceOver(this);
    fDatabase = new CTrn2Database(kGameDatabase, kLxSearchPath);
    fGuide = new CGardenPrincessGuide(this, fBuilder, fDatabase);
    fIdle = new CCmnCtrlIdle(kIdleDelay, fGuide->GetIdleVoice(), s_voicePlayer, fBuilder);
    fQuitting = new CQuitting(fGuide->GetQuitVoice(), fGuide->GetGoodbyeVoice(), fBuilder);
    fDragonfly = new CGardenDrgnFly(fDragonflyAnimation);
    fToolbar->SetFlags(fToolbar->GetFlags() | kPixelHit);
    StartAmbience();
    SetUpElements();
    ShowUserModel();
    StartGreeting();
}

void CGardenDlg::SetUpElements()
{
    fWorlds->SetLoop(false);
    fWorlds->SetFlags(fWorlds->GetFlags() | kNoPick);
    // The tower itself is not picked. The highlight made below stands at the same x and y and
    // carries kTowerHighlight, which OnClick treats like 1000 and 1001.
    fTower->SetFlags(fTower->GetFlags() | kNoPick);
    fTower->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    fStarStory->SetLoop(false);
    const PexaVector3 mirror = fMirror->GetPosition();
    fMirror->SetPosition(mirror.x, mirror.y, -30.0f);
    fMirror->SetLoop(false);
    fCredits->SetLoop(false);

    // A second copy of the tower's own animation. It takes the tower's position but a depth of
    // -20, and stays paused until SetTowerHighlight starts it.
    auto* highlight = new LxAnimation;
    fBuilder->SetupAnimation(highlight, "MAIN_STOWER_ANI", -1);
    highlight->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    highlight->SetFlags(highlight->GetFlags() | kPixelHit);
    const PexaVector3 tower = fTower->GetPosition();
    highlight->SetPosition(tower.x, tower.y, -20.0f);
    highlight->SetMessageNumber(kTowerHighlight);
    highlight->SetLoop(false);
    AddChild(highlight);
    highlight->Pause(true);
    fTowerHighlight = highlight;

    SessionRecord session;
    fDatabase->GetSession(session);
    // Without Internet in the session, the download and e-mail buttons are both disabled and left
    // out of picking.
    if (!session.Internet) {
        for (LxButton* b : {fDownload, fEmail}) {
            b->SetFlags(b->GetFlags() | kNoPick);
            b->SetDisabled(true);
        }
    }
}

void CGardenDlg::ShowUserModel()
{
    UserRecord user;
    // A player without a stored picture is normal: the garden then simply shows no model.
    if (!fDatabase->GetCurrentUser(user) || user.RefImage.empty())
        return;
    PexaCanvas* canvas = fBuilder->GetCanvas(user.RefImage, -1);
    if (!canvas)
        return;
    auto* model = new LxImage;
    model->SetElementName("UserModel");
    model->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    model->SetFlags(model->GetFlags() | kNoPick);
    model->SetAlignment(kPexaAlignStart, kPexaAlignStart);
    model->SetCanvas(canvas);
    // Gives back the lock that came with GetCanvas, after the image has been given the canvas.
    // SaveEmailPicture does the same on its way out.
    canvas->PexaDBObject::Unlock();
    model->SetSize(static_cast<float>(canvas->GetWidth()), static_cast<float>(canvas->GetHeight()));
    model->SetPosition(-195.0f, -155.0f, -5.0f);
    AddChild(model);
    fUserModel = model;
}

void CGardenDlg::StartGreeting()
{
    const std::string code = fGuide->GetCode();
    // A code that is not in the map is added as false by the index operator, and so gets the short
    // return greeting.
    if (s_firstVisit[code]) {
        fGreeting = new CGreetingFirstTime(fGuide->GetFirstVisitVoices(), "MAIN_GREETINGS_ANI");
        // All flags fall together, so the long greeting plays once per run. After a first visit
        // with KS, a later one with VR gets the welcome voice.
        for (auto& [princess, first] : s_firstVisit)
            first = false;
    } else {
        fGreeting = new CGreetingSubReturn(fGuide->GetWelcomeVoice());
    }
    fGreeting->SetBuilder(fBuilder);
    fGreeting->SetDialog(this);
    // The first step runs only when the greeting has its builder and its dialog.
    fGreeting->Next();
}

void CGardenDlg::StartAmbience()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->PlaySound(kLxSoundAmbience, fGuide->GetAmbience(), app ? app->GetResourceDatabases() : nullptr, -1,
                         false, true);
}

void CGardenDlg::ListenToMessage(PexaMessageID id, void* data)
{
    // The two end messages are handled before the leaving test below, since the goodbye's end
    // arrives while the garden is leaving.
    if (id == CGreeting::kVoiceEnded) {
        if (fGreeting)
            fGreeting->Next();
        return;
    }
    if (id == kGoodbyeEnded) {
        EndGame();
        return;
    }
    if (id == LxMsgKeyDown) {
        const auto* event = static_cast<const PexaEvent*>(data);
        // Space cuts a running greeting short. Other keys end here too and do not reach the base
        // class.
        if (event && event->character == ' ' && fGreeting && fGreeting->IsRunning())
            fGreeting->Finish();
        return;
    }
    // During the goodbye, clicks and hovers are dropped, so no activity can be started while the
    // game is ending.
    if (fQuitting && fQuitting->IsLeaving())
        return;
    switch (id) {
    case LxMsgMouseEnter:
        OnMouseEnter(static_cast<LxSprite*>(data));
        return;
    case LxMsgMouseLeave:
        OnMouseLeave(static_cast<LxSprite*>(data));
        return;
    case LxMsgClick:
        OnClick(static_cast<LxSprite*>(data));
        return;
    default:
        LxDlgUnknown::ListenToMessage(id, data);
    }
}

void CGardenDlg::DoPeriodical()
{
    // The greeting's lines and the goodbye each move the garden on when their end message comes
    // back, and the voice player keeps one end message for every voice: once another voice has
    // taken it over, or another player has heard the end first, that end never comes. The garden
    // then goes on as if it had: the greeting to its next step, the goodbye to the game's end.
    if (fQuitting && fQuitting->IsLeaving()) {
        if (CGenVoiceOver::GetCurrentMessage() != kGoodbyeEnded)
            EndGame();
        return;
    }
    if (fGreeting && fGreeting->IsAwaitingVoice() && CGenVoiceOver::GetCurrentMessage() != CGreeting::kVoiceEnded)
        fGreeting->Next();
    // fStarted lets the part below run once, in the first pass that finds a greeting no longer
    // running.
    if (fStarted || !fGreeting || fGreeting->IsRunning())
        return;
    if (fIdle)
        fIdle->Start();
    fStarted = true;
    if (LxMouseEvents* mouse = MouseEvents())
        mouse->Enable(false);
    if (fDragonfly)
        fDragonfly->Start();
}

void CGardenDlg::EndGame()
{
    // The goodbye's end can be noticed by its message and by DoPeriodical; the flag lets the quit
    // go out only once.
    if (fEnding)
        return;
    fEnding = true;
    BroadcastMessage(PexaMsgQuit, nullptr);
}

void CGardenDlg::Send(int32_t message)
{
    BroadcastMessage(message, nullptr);
}

void CGardenDlg::RearmIdle()
{
    if (fIdle) {
        // Stopping first makes the idle delay count from the latest action, not from the earlier
        // start.
        fIdle->Stop();
        fIdle->Start();
    }
}

void CGardenDlg::OnClick(LxSprite* element)
{
    if (!element)
        return;
    // Done before the switch, because OnQuitClick stops the idle part when the goodbye begins, and
    // rearming afterwards would start it again.
    RearmIdle();
    switch (element->GetMessageNumber()) {
    case 1000:
    case 1001:
    case kTowerHighlight:
        Send(kGardenTower);
        break;
    case 1002:
        Send(kGardenCredits);
        break;
    case 1003:
        Send(kGardenMirror);
        break;
    case 1004:
    case 1014:
        Send(kGardenWorlds);
        break;
    case 1005:
        Send(kGardenStarStory);
        break;
    case CGardenPrincessGuide::kPrincessButton:
        OnPrincessClick();
        break;
    case 1008:
        fGuide->Next();
        break;
    case 1009:
        fGuide->Previous();
        break;
    case 1010:
        OnQuitClick();
        break;
    case 1011:
        Send(kGardenDownload);
        break;
    case 1012:
        Send(kGardenEmail);
        break;
    default:
        break;
    }
}

void CGardenDlg::OnMouseEnter(LxSprite* element)
{
    if (!element)
        return;
    const int32_t message = element->GetMessageNumber();
    // Elements that belong to one place share a hint: 1000 becomes 1001 and 1014 becomes 1004.
    // Other numbers reach the guide unchanged.
    int32_t hint = message;
    switch (message) {
    case 1000:
    case 1001:
        SetTowerHighlight(kHighlightOn);
        hint = 1001;
        break;
    case 1002:
        ShowAnimState(fCredits, 1);
        fCredits->SetLoop(true);
        break;
    case 1003:
        ShowAnimState(fMirror, 1);
        // The tower's highlight ends when the mouse enters the mirror, 1006 or the background.
        // OnMouseLeave has no case for the tower.
        SetTowerHighlight(kHighlightOff);
        break;
    case 1004:
    case 1014:
        ShowAnimState(fWorlds, 1);
        hint = 1004;
        break;
    case 1005:
        ShowAnimState(fStarStory, 1);
        break;
    case 1006:
    case CGardenPrincessGuide::kBackground:
        SetTowerHighlight(kHighlightOff);
        break;
    case 1010:
        // The number 1010 alone does not prove the type, so an element that is not an animation is
        // left as it is.
        if (auto* quit = dynamic_cast<LxAnimation*>(element)) {
            quit->SetFrameIndex(1, 0);
            quit->Pause(false);
        }
        break;
    default:
        break;
    }
    fGuide->RollOver(hint);
}

void CGardenDlg::OnMouseLeave(LxSprite* element)
{
    if (!element)
        return;
    // Leaving an element counts as activity and restarts the idle delay, like a click.
    RearmIdle();
    switch (element->GetMessageNumber()) {
    case 1002:
        ShowAnimState(fCredits, 0);
        break;
    case 1003:
        ShowAnimState(fMirror, 0);
        break;
    case 1004:
    case 1014:
        ShowAnimState(fWorlds, 0);
        break;
    case 1005:
        ShowAnimState(fStarStory, 0);
        break;
    case 1010:
        if (auto* quit = dynamic_cast<LxAnimation*>(element))
            quit->SetFrameIndex(0, 0);
        break;
    default:
        break;
    }
}

void CGardenDlg::OnPrincessClick()
{
    // A false result means nothing changed. Otherwise the ambience and the voices handed out in
    // SetUp belong to the former princess and are replaced together.
    if (!fGuide->ClickPrincess())
        return;
    StartAmbience();
    fIdle->SetVoice(fGuide->GetIdleVoice());
    fQuitting->SetVoices(fGuide->GetQuitVoice(), fGuide->GetGoodbyeVoice());
}

void CGardenDlg::OnQuitClick()
{
    fQuitting->Step();
    // A click on quit need not lead to leaving: Step decides, and until it does the garden goes on
    // as before.
    if (!fQuitting->IsLeaving())
        return;
    if (LxAnimation* quit = FindAnimation(kQuitAnimation)) {
        quit->SetFrameIndex(2, 0);
        quit->SetLoop(false);
        quit->SetRewindAtEnd(true);
    }
    fIdle->Stop();
}

void CGardenDlg::SetTowerHighlight(int32_t state)
{
    LxAnimation* highlight = fTowerHighlight;
    if (!highlight)
        return;
    if (state == kHighlightOn) {
        highlight->SetSequence(1, true);
        highlight->Pause(false);
        // Hides are counted and the off branch may have run several times in a row, so the loop in
        // Unhide takes all of them back.
        Unhide(highlight);
    } else if (state == kHighlightOff) {
        highlight->SetFrameIndex(1, 0);
        highlight->Pause(true);
        highlight->Hide(true);
    }
    PexaPeriodical::RunAll();
}

void CGardenDlg::ShowAnimState(LxAnimation* animation, int32_t sequence)
{
    if (!animation)
        return;
    animation->SetSequence(sequence, true);
    // The frame is set to the start of the sequence, so an animation stopped halfway begins anew
    // each time.
    animation->SetFrameIndex(sequence, 0);
    animation->Pause(false);
    if (animation->GetHideCounter() != 0)
        Unhide(animation);
    PexaPeriodical::RunAll();
}

void CGardenDlg::SaveEmailPicture()
{
    if (!fDatabase || !fBuilder)
        return;
    // Without the player's picture there is nothing to write: no file is made.
    UserRecord user;
    if (!fDatabase->GetCurrentUser(user) || user.RefImage.empty())
        return;
    PexaCanvas* picture = fBuilder->GetCanvas(user.RefImage + "_Email", -1);
    if (!picture)
        return;

    std::string folder, base;
    fDatabase->GetRessource("PrincessPictureDir", folder);
    fDatabase->GetRessource("PrincessPictureFile", base);
    // Files are numbered from 1 and the first free number is taken. With folder Pics and base Me,
    // an existing Me1.bmp and Me2.bmp lead to Me3.bmp. If Me1.bmp is absent, it is used even when
    // higher numbers exist.
    std::string path = LxLocationTable::MakePath(folder + "\\" + base + "1.bmp", kLxAppFolder);
    if (FileExists(path)) {
        for (int32_t n = 2; FileExists(path); ++n)
            path = LxLocationTable::MakePath(folder + "\\" + base + std::to_string(n) + ".bmp", kLxAppFolder);
    } else {
        // The result is not tested: the call fails harmlessly when the folder exists already, and
        // a folder that could not be made shows up as an error from Open below.
        CreateDirectoryA(LxLocationTable::MakePath(folder, kLxAppFolder).c_str(), nullptr);
    }

    bool written = false;
    {
        // The inner block ends the stream's life before the closing alert appears.
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        try {
            file.Open(kPexaFileReadWrite, false, true);
            picture->ExportBMP(file);
            file.Close();
            written = true;
        } catch (const PexaError& e) {
            // A file that was made but not filled does not stay behind.
            try {
                if (file.IsOpen())
                    file.Delete();
            } catch (const PexaError&) {
            }
            // This path returns early, so it has to give the picture's lock back itself.
            picture->PexaDBObject::Unlock();
            // The new error keeps the code and place of the first one but names the path in its
            // message.
            Report(PexaError(e.code, e.osError, e.file, e.line, "the picture could not be saved as " + path));
            return;
        }
    }
    picture->PexaDBObject::Unlock();
    if (written)
        new LxDlgAlert("EMAILDLG", *fBuilder, true);
}

void CGardenDlg::SavePrevModule()
{
    if (!fDatabase)
        return;
    try {
        SessionRecord session;
        // The session is read first so that only PrevModule changes and its other fields are
        // written back as they were.
        fDatabase->GetSession(session);
        session.PrevModule = "Garden";
        fDatabase->SaveSession(session);
    } catch (const PexaError& e) {
        Report(e);
    } catch (...) {
        // The destructor calls this method, and an exception leaving a destructor would end the
        // program, so unknown ones are caught and reported too.
        Report(PexaError(kPexaErrNull, 0, __FILE__, __LINE__, "the garden could not store the session"));
    }
}

void CGardenDlg::DeleteParts()
{
    // The guide was built with the database, so it goes first. Deleting null does nothing and each
    // pointer is reset, so parts that are already gone do no harm.
    delete fGuide;
    fGuide = nullptr;
    delete fDatabase;
    fDatabase = nullptr;
    delete s_voicePlayer;
    s_voicePlayer = nullptr;
    delete fIdle;
    fIdle = nullptr;
    delete fQuitting;
    fQuitting = nullptr;
    delete fGreeting;
    fGreeting = nullptr;
    delete fDragonfly;
    fDragonfly = nullptr;
}
