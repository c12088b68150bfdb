// OpenGL, WGL, pixel-format and GLU calls by their own names, every one
// through the driver loader's table (null until a driver is loaded).
#pragma once
#include "launcher/gls.h"
#include "glscalls.h"
