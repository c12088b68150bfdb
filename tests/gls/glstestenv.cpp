/*
 * Gives each test an empty scratch directory that also holds its registry file, and checks the
 * driver table by viewing glsEntryPoints as an array of GLS_ENTRY_COUNT function pointers, which
 * it counts or compares.
 */
#include "glstestenv.h"

#include <cstdlib>
#include <filesystem>

std::string glsTestScratch(const char* name) {
  std::filesystem::path dir = std::filesystem::current_path() / "scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("DREL_REGISTRY", (dir / "registry").c_str(), 1);
  return dir.string();
}

static void (*const* entries(void))(void) {
  return reinterpret_cast<void (*const*)(void)>(&glsEntryPoints);
}

int glsTestCountEntries(void) {
  int n = 0;
  for (int i = 0; i < GLS_ENTRY_COUNT; i++) n += entries()[i] != nullptr;
  return n;
}

int glsTestAllEntriesAre(void (*p)(void)) {
  for (int i = 0; i < GLS_ENTRY_COUNT; i++)
    if (entries()[i] != p) return 0;
  return 1;
}
