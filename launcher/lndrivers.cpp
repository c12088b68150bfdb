// The launcher's driver candidates: the shared rows alone.
#include "gls/glsdrivers.h"

const glsDriverCandidate aDrivers[] = {GLS_SHARED_CANDIDATES};

const uint32_t glsNumberOfCandidates = sizeof aDrivers / sizeof aDrivers[0];
