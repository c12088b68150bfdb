// The configuration script "save\config.lua": a comment line, the video
// mode line and the sound line. It is written in the C locale with CRLF line
// ends, to a temporary file renamed over the old one, so an interrupted write
// never leaves a broken script; a quality that is not finite is written as
// the start value 1.0.
#pragma once
#include <cstddef>

#include "zent/ztvideo.h"

extern int ztSndSoftwareMixing;   // the flag ztSndForceSoftwareMode sets

// Length of the script text written to out (terminated); 0 when it does not fit.
size_t ztFormatConfigScript(char* out, size_t size, const ztVideoSettings* v, int softwareMixing);
// 1 when the script was written; 0 leaves the old file as it was.
int ztWriteConfigScript(const char* path, const ztVideoSettings* v, int softwareMixing);
