// The launcher's reading of the configuration script "save\config.lua": the
// first 1023 bytes as text, then two scans, one for the video line and one
// for the sound line, in the manner of the C library's scanf in the C locale
// (whatever the program's locale is). The video line's texture quality maps
// to the track bar's position and back.
#pragma once
#include <cstddef>
#include <string>

#include "zent/ztconfig.h"

enum { LN_SCRIPT_BYTES = 1023 };

// What a text-mode read of the file's first bytes gives: CRLF pairs become
// LF, and the text ends at LN_SCRIPT_BYTES characters or a NUL.
std::string lnScriptText(const char* bytes, size_t size);

// Scans "ztSetVideoMode(%d,%d,%d,%d,%d,%d,%d,%f,%d,%d,%d,%d)" from where the
// name first occurs, storing each value as it scans into width, height,
// colour bits, depth bits, refresh, full screen, filter, quality, driver,
// mipmap, DirectX mode setting and hardware T&L; the rest keep theirs. The
// number of values scanned, -1 when the name does not occur. A number beyond
// the range of int does not scan.
int lnScanVideoLine(const char* text, ztVideoSettings* v);
// The same for "ztSndForceSoftwareMode(%d)": 1 when scanned.
int lnScanSoundLine(const char* text, int* softwareSound);

// Track bar position 0 to 3 of a quality (0.6 gives 1, 0.8 gives 2, 1.0
// gives 3, anything not above 0.4, NaN included, gives 0, anything large 3),
// and the quality of a position (0.4, 0.6, 0.8, 1.0).
int   lnQualityPosition(float quality);
float lnPositionQuality(int position);
