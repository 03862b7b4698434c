#include "game/hub/garden/CGreeting.h"
