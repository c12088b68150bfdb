// The game's driver candidates: the shared rows and a fifth of its own.
#include "gls/glsdrivers.h"

const glsDriverCandidate aDrivers[] = {
  GLS_SHARED_CANDIDATES,
  {0x03, "", "", "Mesa 3-D graphics library  DirectX 6 Driver"},
};

const uint32_t glsNumberOfCandidates = sizeof aDrivers / sizeof aDrivers[0];
