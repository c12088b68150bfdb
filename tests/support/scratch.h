// Scratch directories for tests that write files by relative names. Every
// test process already runs in a fresh directory of its own; tests that need
// a fresh one per test case enter one below it and leave it afterwards.
#pragma once

// Enters a new directory (with "save") below the process's own; 0 when it
// cannot be made. leaveScratchDir goes back and removes it.
int  enterScratchDir(const char* prefix);
void leaveScratchDir(void);
