// The candidate drivers, in the order enumeration tries them. Only the first
// row has a library here; the others (Windows "3dfxogl.dll", "opengl.dll",
// "3dfxvgl.dll" and "altogl.dll" with their GLU libraries) have none and are
// never found. The launcher's table ends after the fourth row.
#include "launcher/gls.h"

const glsDriverCandidate aDrivers[] = {
  {0x04, "/libGL.so.1", "/libGLU.so.1", "Default OpenGL Driver"},
  {0x03, "", "", "3dfx Installed OpenGL Driver"},
  {0x80, "", "", "SGI Software OpenGL Driver"},
  {0x03, "", "", "3dfx Standalone OpenGL Driver"},
#ifndef GLS_LAUNCHER_TABLE
  {0x03, "", "", "Mesa 3-D graphics library  DirectX 6 Driver"},
#endif
};

const uint32_t glsNumberOfCandidates = sizeof aDrivers / sizeof aDrivers[0];
