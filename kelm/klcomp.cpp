// Do-nothing entries of the components that have not landed yet (see
// klcomp.h). A module that lands removes its group from this file.
#include "kelm/klcomp.h"

