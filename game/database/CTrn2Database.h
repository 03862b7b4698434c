// The game database as the screens use it: saving operations over the game database object.
#pragma once

#include "game/database/CTrn2VdkDbase.h"

#include <vector>

class CTrn2Database : public CTrn2VdkDbase {
public:
    CTrn2Database() = default;
    CTrn2Database(const std::string& fileName, LxLocationId location) : CTrn2VdkDbase(fileName, location) {}
    ~CTrn2Database() override;

    void SaveSession(SessionRecord& session) { UpdateSession(session); }
    void SaveUser(UserRecord& user) { UpdateUserAndReload(user); }
    // Stores the user's row without reading the current user again; the second argument is unused.
    void SaveUserRow(UserRecord& user, int32_t /*unused*/ = 0) { UpdateUser(user); }
    void SaveCollections(std::vector<ItemRecord>& items) { UpdateCollections(items); }
    void SaveStarCollages(std::vector<StarCollageRecord>& collages) { UpdateStarCollages(collages); }
    void SaveDolRef(DolRefRecord& ref) { UpdateDolRef(ref); }
    void SaveDownload(DownloadRecord& download) { UpdateDownload(download); }
};
