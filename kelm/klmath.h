// The engine's numeric library: vectors, quaternions, matrices and the
// geometric tests. Every routine is a free function over plain records.
#pragma once

#include "kelm/klgeom.h"
#include "kelm/klmatrix.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
