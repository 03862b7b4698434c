// The portrait book's content: the current user's portraits and the one on show.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "game/database/Trn2Records.h"
#include "game/tower/LxPtrCount.h"

#include <cstdint>
#include <vector>

class CTrn2Database;
class LxPXTDatabase;

class CTowerModPortraitBk : public PexaBroadcaster, public LxPtrCount {
public:
    CTowerModPortraitBk(CTrn2Database& database, LxPXTDatabase& resources);
    ~CTowerModPortraitBk() override;

    void Load();
    // Null while the book is empty. The pointer leads into the list, so Load or DeleteCurrent
    // makes it stale.
    const PortraitRecord* GetCurrent() const;
    // Wraps round at the first portrait; with fewer than two it changes nothing and sends no
    // message.
    void Previous();
    void Next();
    void DeleteCurrent();

    int32_t Count() const { return int32_t(fPortraits.size()); }
    int32_t GetCurrentIndex() const { return fCurrent; }

private:
    // Held by reference: both databases must outlive the book.
    CTrn2Database& fDatabase;
    LxPXTDatabase& fResources;
    std::vector<PortraitRecord> fPortraits;
    int32_t fCurrent = -1;
};
