// The display: its modes, the full-screen mode of a window, the desktop mode,
// the window frame, the mouse cursor, and what the display and input host can
// do (for the DirectX probe).
//
// X11 changes the display mode only for a full-screen window. Changing the
// mode checks that the screen offers that size and makes it the mode of the
// full-screen window created next (or of the window given); resetting gives
// the screen its desktop mode back. Modes carry no colour depth here: every
// size serves 16 and 32 colour bits alike. SDL sizes a window by its client
// area and the window manager adds the frame outside it, so the frame a
// window needs is not known before it exists: both metrics are 0.
#pragma once
#include "host/hwin.h"

enum {
  HOST_DISP_CHANGE_SUCCESSFUL = 0,
  HOST_DISP_CHANGE_RESTART = 1,   // never here: no mode change needs a restart
  HOST_DISP_CHANGE_FAILED = -1,
  HOST_DISP_CHANGE_BADMODE = -2,
};

int  hostDisplayModeCount(void);                       // distinct sizes of the first display
int  hostDisplayModeGet(int i, int* width, int* height);   // 0 when i is out of range
int  hostDisplayScreenSize(int* width, int* height);   // the desktop; 0 without a display
int  hostDisplayChangeMode(hostWnd w, int width, int height, int bits);  // w may be null
int  hostDisplayRestore(hostWnd w);                    // desktop mode again; 1 on success
void hostWindowFrameMetrics(int* sizingFrame, int* caption);
void hostShowCursor(int show);

// How far the display and input host goes, in the order of the probe's steps.
enum {
  HOST_PROBE_NO_VIDEO,      // no video subsystem
  HOST_PROBE_NO_DISPLAY,    // no display to draw on
  HOST_PROBE_NO_MODES,      // the display lists no modes
  HOST_PROBE_NO_INPUT,      // no input devices subsystem
  HOST_PROBE_NO_DESKTOP,    // the desktop mode cannot be read
  HOST_PROBE_COMPLETE,
};
int hostDisplayProbe(void);
// Tests only: the probe answers `reached` (one of the values above) instead
// of asking the host, until called with -1.
void hostDisplayProbeOverride(int reached);
