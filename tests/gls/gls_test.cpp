#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gls/glsdrivers.h"
#include "glstestenv.h"
#include "host/hgl.h"
#include "host/hlibinfo.h"
#include "host/hreg.h"

namespace fs = std::filesystem;

static const char dispatchKey[] = "Software\\Silicon Graphics\\OpenGL";

static std::string scratch(void) {
  return glsTestScratch(testing::UnitTest::GetInstance()->current_test_info()->name());
}

static uint32_t dispatchValue(void) {
  uint32_t v = 0xdeadbeef;
  hostRegGetDword(HOST_HKEY_LOCAL_MACHINE, dispatchKey, "OverrideDispatch", &v);
  return v;
}

// Every case leaves the module as it found it, whatever order the cases run
// in: flags off, settings written back into its own registry, the system
// directory of the linker, and the files it made gone.
class Gls : public testing::Test {
 protected:
  std::string dir;
  void SetUp() override { dir = scratch(); }
  void TearDown() override {
    glsSetFlags(0);
    glsUnloadDriver();
    hostLibSystemDirectoryOverride(nullptr);
    fs::remove_all(dir);
  }
};

// The entries a caller may reach after a failed load, each answering failure.
static void expectEveryEntryAnswersFailure(void) {
  const glsEntryPointTable& t = glsEntryPoints;
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT);
  EXPECT_EQ(t.glGetError(), 0u);
  EXPECT_EQ(t.glGetString(GL_VENDOR), nullptr);
  EXPECT_EQ(t.glIsEnabled(GL_DEPTH_TEST), 0);
  t.glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(t.gluErrorString(0), nullptr);
  EXPECT_FALSE(t.wglMakeCurrent(nullptr, nullptr));
  EXPECT_FALSE(t.SwapBuffers(nullptr));
}

TEST(GlsTable, HoldsEveryListedName) {
  int gl = 0, wgl = 0, pf = 0, glu = 0;
#define COUNT(n) gl++;
#define COUNT_WGL(n, ...) wgl++;
#define COUNT_PF(n, ...) pf++;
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
  EXPECT_STREQ(aDrivers[0].dll, "/libGL.so.1");
  EXPECT_STREQ(aDrivers[0].glu, "/libGLU.so.1");
}

// In a process of its own, as the program starts: only the four lazy stubs,
// and the first call of one loads driver 0 and forwards.
TEST(GlsTable, BeforeTheFirstLoadOnlyTheLazyStubsAreSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  scratch();
  EXPECT_EXIT(
      {
        bool lazy = glsTestCountEntries() == 4 && glsEntryPoints.ChoosePixelFormat &&
                    glsEntryPoints.DescribePixelFormat && glsEntryPoints.SetPixelFormat &&
                    glsEntryPoints.wglGetCurrentContext;
        hostGLRC current = glsEntryPoints.wglGetCurrentContext();   // no context is current
        glsDriverInfo info;
        bool loaded = glsIsDriverLoaded() && glsTestCountEntries() == GLS_ENTRY_COUNT &&
                      glsGetLoadedDriverInfo(&info) == GLS_OK && !(info.flags & 0x80000000u);
        fprintf(stderr, "lazy %d current %p loaded by index %d\n", lazy, (void*)current, loaded);
        exit(0);
      },
      testing::ExitedWithCode(0), "lazy 1 current \\(nil\\) loaded by index 1");
}

TEST_F(Gls, FindsTheSystemDriver) {
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_STREQ(info.aDriverDescription, "Default OpenGL Driver");
  EXPECT_EQ(info.flags, 0x04u | 0x08u);
  char sys[260];
  ASSERT_GT(hostLibSystemDirectory(sys, sizeof sys), 0u);
  EXPECT_EQ(std::string(info.gl.path), std::string(sys) + "/libGL.so.1");
  EXPECT_EQ(std::string(info.glu.path), std::string(sys) + "/libGLU.so.1");
  EXPECT_NE(info.gl.versionMS, 0u);   // libGL.so.1 points to libGL.so.1.x.y
  EXPECT_NE(info.glu.versionMS, 0u);
  EXPECT_NE(info.gl.timeHigh, 0u);
}

TEST_F(Gls, BadIndexOrOutput) {
  glsDriverInfo info;
  EXPECT_EQ(glsGetDriverInfo(3, &info), GLS_ERR_ARG);
  EXPECT_EQ(glsGetDriverInfo(1, &info), GLS_ERR_ARG);   // only one driver here
  EXPECT_EQ(glsGetDriverInfo(0, nullptr), GLS_ERR_ARG);
  EXPECT_EQ(glsLoadDriver(1), GLS_ERR_ARG);
  EXPECT_FALSE(glsIsDriverLoaded());
}

TEST_F(Gls, NoDriverFound) {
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
  expectEveryEntryAnswersFailure();
}

TEST_F(Gls, LibraryWithoutVersionAndWithoutGlu) {
  fs::create_symlink(FAKEGL_PATH, dir + "/libGL.so.1");
  hostLibSystemDirectoryOverride(dir.c_str());
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_EQ(info.flags, 0x04u | 0x08u | 0x10u | 0x60u);
  EXPECT_STREQ(info.aDriverDescription, "Default OpenGL Driver");   // the row's, not "Unknown"
  EXPECT_STREQ(info.glu.path, "");
  EXPECT_EQ(info.gl.versionMS, 0u);

  // It lacks nearly every entry point: the load fails and leaves nothing
  // loaded, but every entry callable.
  EXPECT_EQ(glsLoadDriver(0), GLS_ERR_ENTRY);
  EXPECT_FALSE(glsIsDriverLoaded());
  expectEveryEntryAnswersFailure();
  EXPECT_EQ(glsEntryPoints.wglGetCurrentContext(), nullptr);   // driver 0 fails again
  EXPECT_FALSE(glsIsDriverLoaded());
  EXPECT_EQ(glsGetLoadedDriverFlags(), 0x80000070u);
  glsDriverInfo loaded;
  EXPECT_EQ(glsGetLoadedDriverInfo(&loaded), GLS_ERR_NOT_LOADED);
}

// A list that names a file which is gone (GL or GLU library) is built again
// before it is used; one whose files are all there is kept.
TEST_F(Gls, ListNamingADeletedFileIsBuiltAgain) {
  fs::create_symlink(FAKEGL_PATH, dir + "/libGL.so.1");
  fs::create_symlink(FAKEGL_PATH, dir + "/libGLU.so.1");
  hostLibSystemDirectoryOverride(dir.c_str());
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  hostLibSystemDirectoryOverride(nullptr);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_EQ(std::string(info.glu.path), dir + "/libGLU.so.1");
  hostLibSystemDirectoryOverride(dir.c_str());
  fs::remove(dir + "/libGLU.so.1");
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_EQ(std::string(info.gl.path), dir + "/libGL.so.1");
  EXPECT_STREQ(info.glu.path, "");
  hostLibSystemDirectoryOverride(nullptr);
  fs::remove(dir + "/libGL.so.1");
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);   // the system's driver now
  ASSERT_EQ(glsGetLoadedDriverInfo(&info), GLS_OK);
  EXPECT_EQ(info.flags, 0x04u | 0x08u);
}

// A refused load leaves the lazy stubs, which load driver 0 and forward.
TEST_F(Gls, AfterAFailedLoadTheLazyStubsLoadDriverZero) {
  ASSERT_EQ(glsLoadDriverFiles("", nullptr), GLS_ERR_LOAD);
  expectEveryEntryAnswersFailure();
  EXPECT_EQ(glsEntryPoints.wglGetCurrentContext(), nullptr);   // no context is current
  EXPECT_TRUE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT);
  glsDriverInfo info;
  ASSERT_EQ(glsGetLoadedDriverInfo(&info), GLS_OK);
  EXPECT_EQ(info.flags & 0x80000000u, 0u);   // loaded by index
}

TEST_F(Gls, ResolvesEveryEntryAndSetsTheDispatchSettings) {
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
  EXPECT_EQ(memcmp(&info, &loaded, sizeof info), 0);
  EXPECT_EQ(glsGetLoadedDriverFlags(), info.flags);

  // The second load starts with an unload: the first saved values survive.
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  glsUnloadDriver();
  EXPECT_FALSE(glsIsDriverLoaded());
  EXPECT_EQ(glsTestCountEntries(), 0);   // the lazy stubs are gone too
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "earlier");
  EXPECT_EQ(dispatchValue(), 7u);
}

TEST_F(Gls, UnsetVariableIsRemovedAgain) {
  unsetenv("FX_GLIDE_NO_SPLASH");
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  glsUnloadDriver();
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);
  EXPECT_EQ(dispatchValue(), 0u);
}

TEST_F(Gls, ByPathWithoutGlu) {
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

TEST_F(Gls, GluInAnotherDirectoryIsRefused) {
  fs::create_symlink(FAKEGL_PATH, dir + "/libGLU.so.1");
  unsetenv("FX_GLIDE_NO_SPLASH");
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_EQ(glsLoadDriverFiles(info.gl.path, (dir + "/libGLU.so.1").c_str()), GLS_ERR_LOAD);
  EXPECT_FALSE(glsIsDriverLoaded());
  // A refused load leaves the settings in place until the next unload.
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
  glsUnloadDriver();
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);

  // Without the directory test the GLU library is taken, and found lacking.
  glsSetFlags(GLS_ANY_DIRECTORY);
  EXPECT_EQ(glsLoadDriverFiles(info.gl.path, (dir + "/libGLU.so.1").c_str()), GLS_ERR_ENTRY);
  expectEveryEntryAnswersFailure();
}

TEST_F(Gls, MissingLibraryAndIgnoredGlu) {
  EXPECT_EQ(glsLoadDriverFiles((dir + "/libGL.so.1").c_str(), nullptr), GLS_ERR_LOAD);
  EXPECT_EQ(glsLoadDriverFiles("", nullptr), GLS_ERR_LOAD);
  glsSetFlags(GLS_IGNORE_GLU);
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(glsTestCountEntries(), GLS_ENTRY_COUNT - 51);
}

TEST_F(Gls, KeepFlagsLeaveEnvironmentAndRegistryAlone) {
  unsetenv("FX_GLIDE_NO_SPLASH");
  glsSetFlags(GLS_KEEP_ENVIRONMENT | GLS_KEEP_REGISTRY);
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);
  EXPECT_EQ(dispatchValue(), 0xdeadbeefu);
}

TEST_F(Gls, BreakStubsUnloadAtOnce) {
  ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  EXPECT_EQ(glsSetFlags(GLS_BREAK_STUBS), 0u);
  EXPECT_FALSE(glsIsDriverLoaded());
  void (*stub)(void) = reinterpret_cast<void (*)(void)>(glsEntryPoints.glClear);
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(glsTestAllEntriesAre(stub));
  EXPECT_EQ(glsGetFlags(), (uint32_t)GLS_BREAK_STUBS);
  EXPECT_EQ(glsLoadDriverFiles("", nullptr), GLS_ERR_LOAD);   // a failed load keeps them
  EXPECT_TRUE(glsTestAllEntriesAre(stub));
  glsSetFlags(0);
  glsUnloadDriver();
  EXPECT_EQ(glsTestCountEntries(), 0);
}
