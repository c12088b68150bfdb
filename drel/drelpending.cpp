// The calls of the game core into kinds and services that are not built
// yet: each answers as the game does while the thing it asks about is
// absent (no cloak, no chute, no menu, no current room).
#include "drel/drelkinds.h"
#include "kelm/klhooks.h"


// The death sequence's start-up.
#include "drel/dreldeath.h"
void drelDeathInit(void) {}
