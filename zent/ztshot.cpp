/*
 * Saves the client area as an uncompressed 24-bit TGA under the first free "screen%04d.tga" name,
 * and grabs the raw frame for a save's thumbnail before clearing the screen. Both paths read
 * through ztReadClientRGB, so a buffer always needs width x height x 3 bytes.
 */
#include "zent/ztshot.h"

#include <cstdio>
#include <cstring>

#include "gls/glsgl.h"
#include "host/hfile.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"
#include "zent/ztwrite.h"

static int ztShotCounter;

// Rows are packed tightly, so that the read fills exactly width x height x 3
// bytes whatever the width.
static void ztReadClientRGB(uint8_t* out) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, ztGetClientWidth(), ztGetClientHeight(), GL_RGB, GL_UNSIGNED_BYTE, out);
}

void ztGrabScreen(uint8_t* buffer) {
  ztReadClientRGB(buffer);
  ztClearScreen();
}

static void ztPut16(uint8_t* p, int v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void ztScreenShot(void) {
  int w = ztGetClientWidth(), h = ztGetClientHeight();
  // Larger sizes would not fit the two-byte width and height fields of the TGA header.
  if (w <= 0 || h <= 0 || w > 0xffff || h > 0xffff) return;
  size_t pixels = (size_t)w * h * 3;
  auto* file = (uint8_t*)ZT_ALLOC(ZT_TGA_HEADER_SIZE + pixels, 0);
  if (!file) return;
  memset(file, 0, ZT_TGA_HEADER_SIZE);
  file[2] = 2;   // uncompressed true colour
  ztPut16(file + 12, w);
  ztPut16(file + 14, h);
  file[16] = 24;
  uint8_t* px = file + ZT_TGA_HEADER_SIZE;
  ztReadClientRGB(px);
  // TGA stores each pixel as B, G, R, so R and B trade places.
  for (size_t i = 0; i < pixels; i += 3) {
    uint8_t r = px[i];
    px[i] = px[i + 2];
    px[i + 2] = r;
  }
  char name[32];
  // Names are probed from the counter on and existing files are skipped: with screen0000 and
  // screen0001 present and the counter at 0, the shot goes to screen0002 and the counter ends at
  // 3.
  for (;;) {
    snprintf(name, sizeof name, "screen%04d.tga", ztShotCounter++);
    FILE* f = hostFileOpen(name, "rb");
    if (!f) break;
    fclose(f);
  }
  if (!ztWriteWholeFile(name, file, ZT_TGA_HEADER_SIZE + pixels)) ztReport("Cannot write the screenshot %s", name);
  ZT_FREE(file);
}

void ztScreenShotReset(void) { ztShotCounter = 0; }
