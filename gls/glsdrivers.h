// The candidate table, in the order enumeration tries it. Each program that
// links the loader defines it in a unit of its own (the game: five rows,
// zent/ztdrivers.cpp; the launcher: four, launcher/lndrivers.cpp); the loader
// reads it by these names.
//
// Only the first row has a library here; the others (Windows "3dfxogl.dll",
// "opengl.dll", "3dfxvgl.dll" and, in the game, "altogl.dll", with their GLU
// libraries) have none and are never found.
#pragma once
#include "gls/gls.h"

extern const glsDriverCandidate aDrivers[];
extern const uint32_t glsNumberOfCandidates;

// The rows that both tables begin with.
#define GLS_SHARED_CANDIDATES                                      \
  {0x04, "/libGL.so.1", "/libGLU.so.1", "Default OpenGL Driver"}, \
  {0x03, "", "", "3dfx Installed OpenGL Driver"},                 \
  {0x80, "", "", "SGI Software OpenGL Driver"},                   \
  {0x03, "", "", "3dfx Standalone OpenGL Driver"}
