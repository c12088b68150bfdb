// The DirectX version probe: which DirectX level the display and input
// services reach, and the system's platform family. The game needs 0x500.
//
// Here the host's display and input services (SDL2) stand in for DirectDraw
// and DirectInput, and the probe asks them in the DirectX order: a video
// subsystem (the DirectDraw library; without one: 0, platform 0, no message),
// a display (the DirectDraw object), its mode list (the second DirectDraw
// interface; 0x100 without one), the input subsystem (DirectInput; 0x200
// without one) and the desktop mode (the primary surface; 0 without one).
// Everything reached gives 0x500. The system counts as the NT family of
// version 5 or later (platform 2), so the NT 4 shortcut never applies. Each
// failure writes its line to the debugger output (stderr).
#pragma once
#include <cstdint>

enum { ZT_DX_PLATFORM_UNKNOWN = 0, ZT_DX_PLATFORM_95 = 1, ZT_DX_PLATFORM_NT = 2 };

void ztGetDXVersion(uint32_t* version, uint32_t* platform);
