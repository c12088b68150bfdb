/*
 * Writes debugger text to stderr and breaks in by raising SIGTRAP.
 */
#include "host/hdebug.h"

#include <csignal>
#include <cstdio>

void hostDebugOutput(const char* text) {
  if (text) fputs(text, stderr);
}

void hostDebugBreak(void) { raise(SIGTRAP); }
