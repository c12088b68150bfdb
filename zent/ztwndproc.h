// The game window's procedure, for the code that registers the game's
// window class: the program entry and the tests' and benchmarks' windows.
#pragma once
#include <cstdint>

#include "host/hwin.h"

hostLResult ztWndProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp);
