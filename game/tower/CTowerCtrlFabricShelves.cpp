/*
 * Links the shelves, whose model and view are one object, to the other tower controllers. Clicks
 * and announcements arrive in ListenToMessage, which opens or closes a shelf, or offers the stuck
 * swatch's item through kTryOn. Messages without a case are broadcast onward.
 */
#include "game/tower/CTowerCtrlFabricShelves.h"

#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "game/tower/TowerFunctions.h"
#include "game/tower/TowerMessage.h"

#include <set>

class LxButton;

CTowerCtrlFabricShelves::CTowerCtrlFabricShelves(CTowerViewSecretTower& view, LxDBInterface& builder,
                                                 CTrn2Database& database)
    : fModel(new CTowerModViewFabricShelves(view, builder, database)), fBuilder(builder)
{
}

CTowerCtrlFabricShelves::~CTowerCtrlFabricShelves() = default;

void CTowerCtrlFabricShelves::Init()
{
    // Both directions are connected before the model's Init, so messages sent during it already
    // get through.
    fModel->AddListener(this);
    AddListener(fModel.Get());
    fModel->Init();
    std::set<LxButton*> buttons;
    for (int32_t shelf = kFirstShelf; shelf <= kLastShelf; ++shelf) {
        const CTowerCategory& c = fModel->fCategories[shelf];
        if (c.fNew || c.fWarn) {
            if (LxButton* b = fModel->GetShelfButton(shelf))
                buttons.insert(b);
            fModel->PlayCategoryAnimation(shelf);
        }
    }
    // The set dies with this call, so listeners must not keep its address.
    BroadcastMessage(TowerMessage::kAddFlashButtons, &buttons);
}

void CTowerCtrlFabricShelves::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    case TowerMessage::kShelfClicked:
        // A click on the shelf already shown closes it; a click on another switches to that one.
        if (fModel->fClicked != fModel->fShown)
            fModel->ShowCategory(fModel->fClicked);
        else
            fModel->HideCategory();
        return;
    case TowerMessage::kDressOn:
        fModel->SetSwatchesEnabled(false);
        return;
    case TowerMessage::kDressOff:
        fModel->SetSwatchesEnabled(true);
        return;
    case TowerMessage::kSwatchStuck:
        TowerPlayVoiceDelayed("STOW_??SECAPPLY_VOF");
        return;
    case TowerMessage::kClickWhileStuck: {
        TowerCancelVoice("STOW_??SECAPPLY_VOF");
        LxAutoPtr<const CTowerItem> item = fModel->GetStuckItem();
        BroadcastMessage(TowerMessage::kTryOn, const_cast<CTowerItem*>(item.Get()));
        return;
    }
    // CTowerCtrlModel sends this while it handles kTryOn, once a colour, pattern or effect is over
    // one of the model's layers. It therefore arrives before that try-on is finished, even if the
    // layer then refuses the colour or pattern.
    case TowerMessage::kLandedOnModel:
        fModel->fKeepStuck = 1;
        return;
    case TowerMessage::kIntroShelves:
        fModel->PlayPixieAnimation();
        return;
    case TowerMessage::kBlinkOver:
        fModel->StopCategoryAnimations();
        return;
    // Undoes the greying of kDressOn, so the swatches are not left disabled on the way out.
    case TowerMessage::kLeaving:
        fModel->SetSwatchesEnabled(true);
        return;
    default:
        break;
    }
    if (id == LxMsgAnimSequenceEnd && data &&
        static_cast<LxSprite*>(data)->GetElementName() == "GLOB_BIGPIXIE2_ANI") {
        fModel->StopPixieAnimation();
        return;
    }
    BroadcastMessage(id, data);
}
