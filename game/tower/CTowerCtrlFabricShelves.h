// Connects the fabric shelves with the rest of the tower: opens and closes the shelf screens,
// hands the stuck swatch's item to the dressed-model controller, greys the swatches while the
// model wears a dress, reminds the player to use the swatch, and plays its part of the
// introduction and the first-look flashing.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "game/tower/CTowerModViewFabricShelves.h"
#include "game/tower/LxAutoPtr.h"
#include "game/tower/LxPtrCount.h"

class CTowerViewSecretTower;
class CTrn2Database;
class LxDBInterface;

class CTowerCtrlFabricShelves : public PexaListener, public PexaBroadcaster, public LxPtrCount {
public:
    static constexpr int32_t kFirstShelf = 0;
    static constexpr int32_t kLastShelf = 3;

    CTowerCtrlFabricShelves(CTowerViewSecretTower& view, LxDBInterface& builder, CTrn2Database& database);
    ~CTowerCtrlFabricShelves() override;

    void Init();
    void ListenToMessage(PexaMessageID id, void* data) override;

    CTowerModViewFabricShelves& Model() { return *fModel; }

private:
    LxAutoPtr<CTowerModViewFabricShelves> fModel;
    LxDBInterface& fBuilder;
};
