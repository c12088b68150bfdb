// Screenshots "screen%04d.tga" in the working directory, numbered on from
// the last one taken, and the grab of the frame for a save's thumbnail.
#pragma once
#include <cstdint>

enum { ZT_TGA_HEADER_SIZE = 18 };

void ztScreenShot(void);
// Reads the client area as packed R, G, B rows, bottom row first, into
// buffer (client width x height x 3 bytes), then clears the screen.
void ztGrabScreen(uint8_t* buffer);
void ztScreenShotReset(void);   // numbering from 0 again, for tests
