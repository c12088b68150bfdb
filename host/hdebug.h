// The debugger's channel: text for a watching debugger (stderr here) and a
// break into it.
#pragma once

void hostDebugOutput(const char* text);
void hostDebugBreak(void);
