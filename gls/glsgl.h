// OpenGL, WGL, pixel-format and GLU calls by their own names, every one
// through the driver loader's table (see gls.h for what it holds while no
// driver is loaded).
#pragma once
#include "gls/gls.h"
#include "glscalls.h"
