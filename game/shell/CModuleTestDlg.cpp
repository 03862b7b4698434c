/*
 * Turns the clicks of the dialog's children into a save or a quit, chosen by the message number of
 * the clicked sprite. SaveModel needs the builder to be set beforehand and writes user model,
 * outfit and portrait in that order through one database object.
 */
#include "game/shell/CModuleTestDlg.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "LxToolsII/Sources/LxLocations.h"

namespace {
constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";
}

void CModuleTestDlg::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgClick) {
        // Only for a click is data taken as a sprite; other messages pass to the base class
        // untouched.
        Clicked(static_cast<LxSprite*>(data));
        return;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

void CModuleTestDlg::Clicked(LxSprite* sprite)
{
    if (!sprite)
        return;
    switch (sprite->GetMessageNumber()) {
    case kSaveMessage:
        SaveModel();
        break;
    case kQuitMessage:
        BroadcastMessage(PexaMsgQuit, nullptr);
        break;
    default:  // the model and anything else: nothing
        break;
    }
}

void CModuleTestDlg::SaveModel()
{
    auto* model = dynamic_cast<CTrn2DolSprite*>(FindChild("Model"));
    // Without a model, a builder or a resource list the save is dropped silently.
    if (!model || !fBuilder || !fBuilder->GetResourceList())
        return;
    CTrn2Database database(kGameDatabase, kLxSearchPath);
    PexaDataBase* pictures = fBuilder->GetResourceList()->GetDatabase(0);
    // The engine belongs to the model, so this pointer is good only while the model lives.
    CTrn2DolEngine* engine = &model->Engine();
    database.SaveUserModel(engine, pictures, true, true);
    OutfitRecord outfit;
    engine->GetOutfit(outfit);
    database.SaveOutfit(outfit, pictures, engine);
    PortraitRecord portrait;
    database.SavePortrait(portrait, pictures, model);
}
