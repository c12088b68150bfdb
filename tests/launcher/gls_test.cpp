/*
 * Tests the driver loader: its entry-point table, its candidate rows, enumeration of drivers in
 * the library directory, loading by index or by file paths, the flags, and the lazy stubs. Each
 * test first calls scratch, which passes the running test's name to glsTestScratch and returns a
 * directory path. Tests that place symlinks there point the library lookup at it with
 * hostLibSystemDirectoryOverride, and reset it with nullptr before returning. A successful load
 * sets FX_GLIDE_NO_SPLASH to "1" and the OverrideDispatch dword to 1, and the following unload
 * puts back the values that were there before.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "glstestenv.h"
#include "host/hlibinfo.h"
#include "host/hreg.h"
#include "launcher/gls.h"

namespace fs = std::filesystem;

// Registry key holding the OverrideDispatch dword that a load sets and an unload restores.
static const char dispatchKey[] = "Software\\Silicon Graphics\\OpenGL";

static std::string scratch(void) {
  return glsTestScratch(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The preset survives when the read does not fill v, so the result tells a value never written
// (see the GLS_KEEP_REGISTRY test) from one that was written.
static uint32_t dispatchValue(void) {
  uint32_t v = 0xdeadbeef;
  hostRegGetDword(HOST_HKEY_LOCAL_MACHINE, dispatchKey, "OverrideDispatch", &v);
  return v;
}

// Each list macro expands its argument once per name, so the counters count names; 336 + 16 + 5 +
// 51 = 408, so the entry table is exactly these four lists.
TEST(GlsTable, HoldsEveryListedName) {
  int gl = 0, wgl = 0, pf = 0, glu = 0;
#define COUNT(n) gl++;
#define COUNT_WGL(n, h) wgl++;
#define COUNT_PF(n, h) pf++;
#define COUNT_GLU(n) glu++;
  GLS_GL_NAMES(COUNT)
  GLS_WGL_NAMES(COUNT_WGL)
  GLS_PF_NAMES(COUNT_PF)
  GLS_GLU_NAMES(COUNT_GLU)
  EXPECT_EQ(gl, 336);
  EXPECT_EQ(wgl, 16);
  EXPECT_EQ(pf, 5);
  EXPECT_EQ(glu, 51);
  EXPECT_EQ(GLS_ENTRY_COUNT, 408);
  EXPECT_EQ(sizeof(hostPixelFormatDescriptor), 40u);
}

// The five rows are compared in order; only row 0 also has its library names checked.
TEST(GlsTable, CandidateRowsOfTheGame) {
  ASSERT_EQ(glsNumberOfCandidates, 5u);
  const struct { uint32_t flags; const char* description; } rows[] = {
    {0x04, "Default OpenGL Driver"},
    {0x03, "3dfx Installed OpenGL Driver"},
    {0x80, "SGI Software OpenGL Driver"},
    {0x03, "3dfx Standalone OpenGL Driver"},
    {0x03, "Mesa 3-D graphics library  DirectX 6 Driver"},
  };
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(aDrivers[i].flags, rows[i].flags) << i;
    EXPECT_STREQ(aDrivers[i].aDriverDescription, rows[i].description) << i;
  }
  // The names start with a slash because they are appended to the system directory, as the
  // enumeration test's path comparison shows.
  EXPECT_STREQ(aDrivers[0].dll, "/libGL.so.1");
  EXPECT_STREQ(aDrivers[0].glu, "/libGLU.so.1");
}

// Only the four lazy stubs are filled before any load; calling one of them loads driver 0 (see
// GlsLazy).
TEST(GlsTable, BeforeTheFirstLoadOnlyTheLazyStubsAreSet) {
  EXPECT_EQ(glsTestCountEntries(), 4);
  EXPECT_NE(glsEntryPoints.ChoosePixelFormat, nullptr);
  EXPECT_NE(glsEntryPoints.DescribePixelFormat, nullptr);
  EXPECT_NE(glsEntryPoints.SetPixelFormat, nullptr);
  EXPECT_NE(glsEntryPoints.wglGetCurrentContext, nullptr);
}

TEST(GlsEnumerate, FindsTheSystemDriver) {
  scratch();
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_STREQ(info.aDriverDescription, "Default OpenGL Driver");
  // Enumeration adds 0x08 to the row's 0x04.
  EXPECT_EQ(info.flags, 0x04u | 0x08u);
  char sys[260];
  ASSERT_GT(hostLibSystemDirectory(sys, sizeof sys), 0u);
  EXPECT_EQ(std::string(info.gl.path), std::string(sys) + "/libGL.so.1");
  EXPECT_EQ(std::string(info.glu.path), std::string(sys) + "/libGLU.so.1");
  EXPECT_NE(info.gl.versionMS, 0u);   // libGL.so.1 points to libGL.so.1.x.y
  EXPECT_NE(info.glu.versionMS, 0u);
  EXPECT_NE(info.gl.timeHigh, 0u);
}

TEST(GlsEnumerate, BadIndexOrOutput) {
  scratch();
  glsDriverInfo info;
  // Index 3 is a valid candidate row, but only enumerated drivers count, and one was found.
  EXPECT_EQ(glsGetDriverInfo(3, &info), GLS_ERR_ARG);
  EXPECT_EQ(glsGetDriverInfo(1, &info), GLS_ERR_ARG);   // only one driver here
  EXPECT_EQ(glsGetDriverInfo(0, nullptr), GLS_ERR_ARG);
  EXPECT_EQ(glsLoadDriver(1), GLS_ERR_ARG);
  EXPECT_FALSE(glsIsDriverLoaded());
}

// An empty scratch directory as the system directory yields no drivers, so every index is refused.
TEST(GlsEnumerate, NoDriverFound) {
  std::string dir = scratch();
  hostLibSystemDirectoryOverride(dir.c_str());
  EXPECT_EQ(glsEnumerateDrivers(), 0u);
  glsDriverInfo info;
  EXPECT_EQ(glsGetDriverInfo(0, &info), GLS_ERR_ARG);
  EXPECT_EQ(glsLoadDriver(0), GLS_ERR_ARG);
  EXPECT_FALSE(glsIsDriverLoaded());
  // A lazy stub whose automatic load fails answers failure, without looping.
  hostPixelFormatDescriptor pfd{};
  EXPECT_EQ(glsEntryPoints.ChoosePixelFormat(nullptr, &pfd), 0);
  EXPECT_EQ(glsEntryPoints.wglGetCurrentContext(), nullptr);
  hostLibSystemDirectoryOverride(nullptr);
}

TEST(GlsEnumerate, LibraryWithoutVersionAndWithoutGlu) {
  std::string dir = scratch();
  fs::create_symlink(FAKEGL_PATH, dir + "/libGL.so.1");
  hostLibSystemDirectoryOverride(dir.c_str());
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  // The fake library adds 0x10 and 0x60 to the flags, and a missing GLU leaves its path empty.
  EXPECT_EQ(info.flags, 0x04u | 0x08u | 0x10u | 0x60u);
  EXPECT_STREQ(info.aDriverDescription, "Default OpenGL Driver");   // the row's, not "Unknown"
  EXPECT_STREQ(info.glu.path, "");
  EXPECT_EQ(info.gl.versionMS, 0u);

  // It lacks nearly every entry point: the load fails and leaves nothing.
  EXPECT_EQ(glsLoadDriver(0), GLS_ERR_ENTRY);
  EXPECT_FALSE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), 0);
  // After the failed load the flags hold bit 31 with 0x10 and 0x60, although no loaded info is
  // available.
  EXPECT_EQ(glsGetLoadedDriverFlags(), 0x80000070u);
  glsDriverInfo loaded;
  EXPECT_EQ(glsGetLoadedDriverInfo(&loaded), GLS_ERR_NOT_LOADED);
  hostLibSystemDirectoryOverride(nullptr);
}

// FX_GLIDE_NO_SPLASH and OverrideDispatch are set to known values first, so that the restore can
// be checked against them.
TEST(GlsLoad, ResolvesEveryEntryAndSetsTheDispatchSettings) {
  scratch();
  setenv("FX_GLIDE_NO_SPLASH", "earlier", 1);
  hostRegSetDword(HOST_HKEY_LOCAL_MACHINE, dispatchKey, "OverrideDispatch", 7);
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_TRUE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT);
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
  EXPECT_EQ(dispatchValue(), 1u);

  glsDriverInfo info, loaded;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  ASSERT_EQ(glsGetLoadedDriverInfo(&loaded), GLS_OK);
  // The loaded info matches the enumerated info byte for byte.
  EXPECT_EQ(memcmp(&info, &loaded, sizeof info), 0);
  EXPECT_EQ(glsGetLoadedDriverFlags(), info.flags);

  // The second load starts with an unload: the first saved values survive.
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  // A single unload after two loads brings back "earlier" and 7, so the second load did not save
  // the values the first one wrote.
  glsUnloadDriver();
  EXPECT_FALSE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), 0);   // the lazy stubs are gone too
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "earlier");
  EXPECT_EQ(dispatchValue(), 7u);
}

TEST(GlsLoad, UnsetVariableIsRemovedAgain) {
  scratch();
  unsetenv("FX_GLIDE_NO_SPLASH");
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  glsUnloadDriver();
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);
  // The dispatch value reads 0 rather than the preset, so after this unload a value is present in
  // the registry.
  EXPECT_EQ(dispatchValue(), 0u);
}

// A null GLU path skips the 51 GLU entries. A load by path fills its info afresh: bit 31 is set
// and the description is empty.
TEST(GlsLoad, ByPathWithoutGlu) {
  scratch();
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  ASSERT_EQ(glsLoadDriverFiles(info.gl.path, nullptr), GLS_OK);
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT - 51);
  EXPECT_EQ(glsEntryPoints.gluPerspective, nullptr);
  glsDriverInfo loaded;
  ASSERT_EQ(glsGetLoadedDriverInfo(&loaded), GLS_OK);
  EXPECT_EQ(loaded.flags, 0x80000000u | 0x04u | 0x08u | 0x60u);   // a fresh fill keeps bit 31
  EXPECT_STREQ(loaded.aDriverDescription, "");
  EXPECT_STREQ(loaded.gl.path, info.gl.path);
}

TEST(GlsLoad, GluInAnotherDirectoryIsRefused) {
  std::string dir = scratch();
  fs::create_symlink(FAKEGL_PATH, dir + "/libGLU.so.1");
  unsetenv("FX_GLIDE_NO_SPLASH");
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  // GLS_ERR_LOAD here comes from the GLU library being in another directory than the GL one; the
  // environment was already changed before the refusal.
  EXPECT_EQ(glsLoadDriverFiles(info.gl.path, (dir + "/libGLU.so.1").c_str()), GLS_ERR_LOAD);
  EXPECT_FALSE(glsIsDriverLoaded());
  // A refused load leaves the settings in place until the next unload.
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
  glsUnloadDriver();
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);

  // Without the directory test the GLU library is taken, and found lacking.
  glsSetFlags(GLS_ANY_DIRECTORY);
  EXPECT_EQ(glsLoadDriverFiles(info.gl.path, (dir + "/libGLU.so.1").c_str()), GLS_ERR_ENTRY);
  EXPECT_EQ(glsTestCountEntries(), 0);
}

// A path that does not exist and an empty path both fail to load. GLS_IGNORE_GLU then loads index
// 0 without its GLU entries.
TEST(GlsLoad, MissingLibraryAndIgnoredGlu) {
  std::string dir = scratch();
  EXPECT_EQ(glsLoadDriverFiles((dir + "/libGL.so.1").c_str(), nullptr), GLS_ERR_LOAD);
  EXPECT_EQ(glsLoadDriverFiles("", nullptr), GLS_ERR_LOAD);
  glsSetFlags(GLS_IGNORE_GLU);
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT - 51);
}

// With both keep flags the variable stays unset and OverrideDispatch is never written, so
// dispatchValue returns its preset.
TEST(GlsLoad, KeepFlagsLeaveEnvironmentAndRegistryAlone) {
  scratch();
  unsetenv("FX_GLIDE_NO_SPLASH");
  glsSetFlags(GLS_KEEP_ENVIRONMENT | GLS_KEEP_REGISTRY);
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);
  EXPECT_EQ(dispatchValue(), 0xdeadbeefu);
}

// Setting GLS_BREAK_STUBS unloads at once and points every entry at a single stub, taken here from
// glClear. Clearing the flags and unloading empties the table again.
TEST(GlsFlags, BreakStubsUnloadAtOnce) {
  scratch();
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(glsSetFlags(GLS_BREAK_STUBS), 0u);
  EXPECT_FALSE(glsIsDriverLoaded());
  void (*stub)(void) = reinterpret_cast<void (*)(void)>(glsEntryPoints.glClear);
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(glsTestAllEntriesAre(stub));
  EXPECT_EQ(glsGetFlags(), (uint32_t)GLS_BREAK_STUBS);
  glsSetFlags(0);
  glsUnloadDriver();
  EXPECT_EQ(glsTestCountEntries(), 0);
}

// With no context current the stub forwards and returns nullptr. Bit 31 stays clear because the
// load went by index.
TEST(GlsLazy, StubLoadsDriverZeroAndForwards) {
  scratch();
  EXPECT_EQ(glsEntryPoints.wglGetCurrentContext(), nullptr);   // no context is current
  EXPECT_TRUE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT);
  glsDriverInfo info;
  ASSERT_EQ(glsGetLoadedDriverInfo(&info), GLS_OK);
  EXPECT_EQ(info.flags & 0x80000000u, 0u);   // loaded by index
}
