// Helpers for the driver loader's tests: a scratch directory, the registry
// kept in it, and a look at every entry of the table.
#pragma once
#include <string>

#include "gls/gls.h"

std::string glsTestScratch(const char* name);   // empty directory of the test's own
int glsTestCountEntries(void);                  // non-null entries of the table
int glsTestAllEntriesAre(void (*p)(void));      // 1 when every entry is p
