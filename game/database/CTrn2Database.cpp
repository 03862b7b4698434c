// The game database as the screens use it.
#include "game/database/CTrn2Database.h"

// Nothing is written here: screens save before they drop the object.
CTrn2Database::~CTrn2Database() = default;
