/*
 * Builds the pouch screen, shows the pictures the item records call for, and leaves again when the
 * knot string is clicked. The constructor does the work in order: picture resources, screen,
 * princess, items, then the voices and the session, which decides whether the child hears a hint.
 * Clicks arrive through ListenToMessage and end in OnClick, which uses the session's PrevModule as
 * the destination and then saves the session with the pouch's own name in it. Database, session
 * and resource list live as long as the module, while the dialog is deleted by hand.
 */
#include "game/pouch/CPouch.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/common/CCmnCtrlDelayVO.h"

#include <cstdio>
#include <map>
#include <set>

CPouch* CPouch::sLive = nullptr;

namespace {

const char* const kPouchPrefix = "GLOB_POUCH";
constexpr size_t kPouchPrefixLength = 10;
constexpr int32_t kItemsPerPrincess = 20;

void Report(const std::string& text)
{
    std::fprintf(stderr, "TRN2 pouch: %s\n", text.c_str());
}

bool IsPouchName(const std::string& name)
{
    return name.size() >= kPouchPrefixLength && name.compare(0, kPouchPrefixLength, kPouchPrefix) == 0;
}

// Visible whatever its hide count was (the count ends at 0).
void MakeVisible(LxSprite* element)
{
    // Hide counts: true adds one and false takes one off, so a count of 2 needs two un-hides and a
    // count of -1 needs one hide.
    while (element->GetHideCounter() > 0)
        element->Hide(false);
    while (element->GetHideCounter() < 0)
        element->Hide(true);
}

void OpenResources(LxPXTDatabase& list, const char* file)
{
    list.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget);
}

}  // namespace

LxModule* CPouch::Create()
{
    // The constructor does not set sLive, so the pouch counts as live only once it is fully built;
    // the destructor clears it.
    if (!sLive)
        sLive = new CPouch;
    return sLive;
}

std::string CPouch::PrincessCode(int32_t princess)
{
    switch (princess) {
    case 0:
        return "NY";
    case 1:
        return "VR";
    case 2:
        return "KS";
    default:
        return "";
    }
}

CPouch::CPouch() : fDatabase("Data\\General\\LxData.vdb", kLxSearchPath)
{
    LxCApplication* app = LxCApplication::GetInstance();
    OpenResources(fResources, kResourceFiles[0]);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);

    fDialog = new LxDlgUnknown;
    if (!fBuilder.BuildScreen(fDialog, "MAGICPOUCH", -1))
        Report("the screen database has no screen \"MAGICPOUCH\"");
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);

    if (LxButton* knot = fDialog->FindButton("GLOB_KNOTSTRING")) {
        fCloseButtons.push_back(knot);
        knot->AddListener(this);
        knot->SetFlags(knot->GetFlags() | kPexaCanvasElementPixelHit);
    } else {
        Report("the screen has no button \"GLOB_KNOTSTRING\"; the pouch cannot be left");
    }

    UserRecord user;
    fDatabase.GetCurrentUser(user);
    fPrincess = user.IDPrincess;
    ShowPrincess();

    std::vector<ItemRecord> items;
    items.reserve(kItemsPerPrincess);
    fDatabase.GetItems(items, fPrincess);
    int32_t collected = 0;
    for (const ItemRecord& item : items) {
        if (item.InPouch)
            fPouchNames.push_back(item.RefPouch);
        if (item.Collected)
            ++collected;
    }
    // The collection is complete only with exactly 20 collected items; with 19 the collecting hint
    // is still possible.
    const bool allCollected = collected == kItemsPerPrincess;
    CheckPouchNames(items);
    // Hiding comes before showing, so the pictures of items in the pouch end visible and the
    // others stay hidden.
    HidePouchElements();
    ShowPouchItems();

    OpenResources(fResources, kResourceFiles[1]);
    CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Instance();
    voices->resourceList = &fResources;

    fDatabase.GetSession(fSession);
    const std::string code = PrincessCode(fPrincess);
    // Only a visit from the tower gets a hint. For princess 0 an empty pouch with 12 items
    // collected queues STOW_NYCOLLECT_VOF, a filled pouch STOW_NYPUTAWAY_VOF; an empty pouch with
    // all 20 collected says nothing, and neither does a princess without a code.
    if (fSession.PrevModule == "Tower" && !(fPouchNames.empty() && allCollected) && !code.empty())
        voices->Queue(fPouchNames.empty() ? "STOW_" + code + "COLLECT_VOF" : "STOW_" + code + "PUTAWAY_VOF", -1, 0, true, 0);
}

CPouch::~CPouch()
{
    if (CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Existing()) {
        voices->Clear();
        // The player must not keep this module's list once it is closed: it looks its voices up
        // in the application's list again.
        if (voices->resourceList == &fResources)
            voices->resourceList = nullptr;
    }
    LxCApplication* app = LxCApplication::GetInstance();
    if (LxSoundEngine* sound = app ? app->GetSoundEngine() : nullptr)
        sound->StopAll(false);
    // The dialog goes here, in the body, while the builder, resource list and screen database it
    // was built from still exist; those members are destroyed afterwards.
    delete fDialog;
    fDialog = nullptr;
    fCloseButtons.clear();
    if (app)
        app->ResetWorld();
    if (sLive == this)
        sLive = nullptr;
}

void CPouch::ShowPrincess()
{
    static const char* const kPictures[] = {"GLOB_NYPRINCESS", "GLOB_VRPRINCESS", "GLOB_KSPRINCESS"};
    for (const char* name : kPictures)
        if (LxSprite* picture = fDialog->FindChild(name))
            picture->Hide(true);
    // fPrincess indexes kPictures below, so anything outside 0 to 2 must stop here.
    if (fPrincess < 0 || fPrincess > 2) {
        Report("the current princess " + std::to_string(fPrincess) + " is none of 0, 1 and 2; no princess shows");
        return;
    }
    LxSprite* current = fDialog->FindChild(kPictures[fPrincess]);
    if (!current) {
        Report(std::string("the screen has no picture \"") + kPictures[fPrincess] + "\"");
        return;
    }
    MakeVisible(current);
}

void CPouch::CheckPouchNames(const std::vector<ItemRecord>& items) const
{
    std::map<std::string, int32_t> firstItem;
    for (const ItemRecord& item : items) {
        if (!IsPouchName(item.RefPouch))
            Report("item " + std::to_string(item.IDItem) + " has the pouch picture \"" + item.RefPouch +
                   "\", which does not begin with GLOB_POUCH");
        // emplace keeps the first entry, so a later duplicate is reported against the first: items
        // 5, 9 and 12 sharing a picture give 5 and 9, then 5 and 12.
        auto [it, added] = firstItem.emplace(item.RefPouch, item.IDItem);
        if (!added)
            Report("items " + std::to_string(it->second) + " and " + std::to_string(item.IDItem) +
                   " both have the pouch picture \"" + item.RefPouch + "\"");
    }
}

void CPouch::HidePouchElements()
{
    for (PexaElement* child : fDialog->GetChildren())
        if (auto* sprite = dynamic_cast<LxSprite*>(child); sprite && IsPouchName(sprite->GetElementName()))
            sprite->Hide(true);
}

void CPouch::ShowPouchItems()
{
    ShowElements(fPouchNames);
}

void CPouch::ShowElements(const std::vector<std::string>& names)
{
    // Each picture once, however many items name it, and shown whatever its name: an un-hide
    // too many would hide it again.
    std::set<std::string> shown;
    for (const std::string& name : names) {
        if (!shown.insert(name).second)
            continue;
        LxSprite* element = fDialog->FindChild(name);
        if (!element) {
            Report("the screen has no picture \"" + name + "\" for an item in the pouch");
            continue;
        }
        MakeVisible(element);
    }
}

void CPouch::EmptyPouch()
{
    std::vector<ItemRecord> items;
    fDatabase.GetItems(items, fPrincess);
    if (items.empty())
        return;
    for (ItemRecord& item : items)
        item.InPouch = false;
    fDatabase.SaveCollections(items);
}

void CPouch::OnClick(LxSprite* element)
{
    if (fCloseButtons.empty() || element != fCloseButtons.front())
        return;
    if (fSession.PrevModule == "Tower")
        EmptyPouch();
    // PrevModule is the destination up to here; it must be read before the next line replaces it,
    // and the saved session then names the pouch as the module left.
    LxCApplication::GetInstance()->GoToModule(fSession.PrevModule);
    fSession.PrevModule = "Pouch";
    fDatabase.SaveSession(fSession);
    // Set before the quit message, since ListenToMessage ignores clicks once it is true; a second
    // click cannot empty the pouch or navigate again.
    fClosing = true;
    ListenToMessage(PexaMsgQuit, nullptr);
}

void CPouch::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgClick && !fClosing)
        OnClick(static_cast<LxSprite*>(data));
    LxModule::ListenToMessage(id, data);
}
