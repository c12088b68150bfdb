/*
 * Loads one OpenGL driver at run time and routes every GL, WGL, pixel-format and GLU call through
 * glsEntryPoints. Enumeration fills up to GLS_MAX_DRIVERS infos from the candidate rows by
 * appending each row's names to the system directory, and queries rebuild the list when it is
 * empty or a listed file is gone. A load saves and overrides the splash variable and the dispatch
 * registry value, opens the libraries and resolves every name. An unload restores both saved
 * values, forgets the libraries and clears the table. Between loads the table holds lazy stubs,
 * failing stubs, nulls or break stubs, depending on what happened last.
 */
#include "gls/gls.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "gls/glsdrivers.h"
#include "host/hdebug.h"
#include "host/henv.h"
#include "host/hgl.h"
#include "host/hlib.h"
#include "host/hlibinfo.h"
#include "host/hreg.h"

// Compared with the tail of a path in the system directory, from its slash on, to set
// GLS_INFO_SYSTEM_GL.
static const char glsSystemGL[] = "/libGL.so.1";
static const char glsSplashVariable[] = "FX_GLIDE_NO_SPLASH";
// Set to 1 during a load unless GLS_KEEP_REGISTRY; the earlier value, or 0 when it was absent, is
// written back on unload.
static const char glsDispatchKey[] = "Software\\Silicon Graphics\\OpenGL";
static const char glsDispatchValue[] = "OverrideDispatch";

// Module state; the driver counts as loaded only while glsGLLibrary is set, and
// _glsLoadedDriverIndex stays -1 unless the load went through glsLoadDriver.
static struct {
  glsDriverInfo _glsDriverInfos[GLS_MAX_DRIVERS];
  uint32_t _glsNumberOfDriverInfos;
  int32_t _glsLoadedDriverIndex = -1;
  uint32_t glsModuleFlags;
  void* glsGLLibrary;
  void* glsGLULibrary;
  char _glsGLDriverFilePath[GLS_PATH_SIZE];
  char _glsGLUDriverFilePath[GLS_PATH_SIZE];

  // Saved only once, so a later load does not save the overriding "1" as the original;
  // glsSplashWasSet tells unload to restore the value or remove the variable.
  std::string glsSavedSplash;
  bool glsSplashWasSet, glsSplashSaved;
  uint32_t glsSavedDispatch;
  bool glsDispatchSaved;
} gs;

/*
** Lazy stubs: before the first load, the entries a program asks first load
** driver 0 and forward the call. They never call themselves or a null entry.
*/
static void glsLoadForStub(void) {
  // A failed load leaves failing stubs with the lazy stubs back in place, so the next stub call
  // tries driver 0 again.
  if (!glsIsDriverLoaded()) glsLoadDriver(0);
}

static int _glsLazyChoosePixelFormat(hostDC dc, const hostPixelFormatDescriptor* pfd);
static int _glsLazyDescribePixelFormat(hostDC dc, int format, unsigned bytes,
                                       hostPixelFormatDescriptor* pfd);
static int _glsLazySetPixelFormat(hostDC dc, int format, const hostPixelFormatDescriptor* pfd);
static hostGLRC _glsLazyGetCurrentContext(void);

static int _glsLazyChoosePixelFormat(hostDC dc, const hostPixelFormatDescriptor* pfd) {
  glsLoadForStub();
  auto f = glsEntryPoints.ChoosePixelFormat;
  // After a failed load the slot holds this stub again; the self-comparison makes the call answer
  // 0 instead of recursing.
  return f && f != _glsLazyChoosePixelFormat ? f(dc, pfd) : 0;
}

static int _glsLazyDescribePixelFormat(hostDC dc, int format, unsigned bytes,
                                       hostPixelFormatDescriptor* pfd) {
  glsLoadForStub();
  auto f = glsEntryPoints.DescribePixelFormat;
  return f && f != _glsLazyDescribePixelFormat ? f(dc, format, bytes, pfd) : 0;
}

static int _glsLazySetPixelFormat(hostDC dc, int format, const hostPixelFormatDescriptor* pfd) {
  glsLoadForStub();
  auto f = glsEntryPoints.SetPixelFormat;
  return f && f != _glsLazySetPixelFormat ? f(dc, format, pfd) : 0;
}

static hostGLRC _glsLazyGetCurrentContext(void) {
  glsLoadForStub();
  auto f = glsEntryPoints.wglGetCurrentContext;
  return f && f != _glsLazyGetCurrentContext ? f() : nullptr;
}

// constexpr so that the constinit table below is built at compile time.
static constexpr void glsSetLazyStubs(glsEntryPointTable* t) {
  t->ChoosePixelFormat = _glsLazyChoosePixelFormat;
  t->DescribePixelFormat = _glsLazyDescribePixelFormat;
  t->SetPixelFormat = _glsLazySetPixelFormat;
  t->wglGetCurrentContext = _glsLazyGetCurrentContext;
}

static constexpr glsEntryPointTable glsInitialTable(void) {
  glsEntryPointTable t{};
  glsSetLazyStubs(&t);
  return t;
}

// The table needs no dynamic initialization, so code run during other static initialization
// already sees the lazy stubs.
constinit glsEntryPointTable glsEntryPoints = glsInitialTable();

static void glsBreakStub(void) { hostDebugBreak(); }

/*
** After a load that fails nothing is loaded, yet a caller may still reach
** the table (its own clean-up, a lazy stub): every entry answers failure
** (0, null) with its own signature, and the lazy stubs try driver 0 again.
*/
template <class F>
struct glsFailing;
// Deduces the return and argument types from the slot's pointer type, so every entry gets a
// failing function of its own signature; R() is 0 or null, and nothing for void.
template <class R, class... A>
struct glsFailing<R (*)(A...)> {
  static R call(A...) { return R(); }
};

static void glsClearTable(void) {
  // With GLS_BREAK_STUBS every slot gets glsBreakStub cast to its type, so a call reaches
  // hostDebugBreak; otherwise every slot becomes null, the lazy ones included.
  void (*stub)(void) = (gs.glsModuleFlags & GLS_BREAK_STUBS) ? glsBreakStub : nullptr;
#define GLS_CLEAR(n) glsEntryPoints.n = reinterpret_cast<decltype(glsEntryPoints.n)>(stub);
#define GLS_CLEAR_HOST(n, ...) GLS_CLEAR(n)
  GLS_GL_NAMES(GLS_CLEAR)
  GLS_WGL_NAMES(GLS_CLEAR_HOST)
  GLS_PF_NAMES(GLS_CLEAR_HOST)
  GLS_GLU_NAMES(GLS_CLEAR)
#undef GLS_CLEAR
#undef GLS_CLEAR_HOST
}

static void glsFillUnloaded(void) {
  // Break stubs take precedence: with the flag set, the table is cleared and no lazy stubs come
  // back.
  if (gs.glsModuleFlags & GLS_BREAK_STUBS) return glsClearTable();
#define GLS_FAIL(n) glsEntryPoints.n = &glsFailing<decltype(glsEntryPoints.n)>::call;
#define GLS_FAIL_HOST(n, ...) GLS_FAIL(n)
  GLS_GL_NAMES(GLS_FAIL)
  GLS_WGL_NAMES(GLS_FAIL_HOST)
  GLS_PF_NAMES(GLS_FAIL_HOST)
  GLS_GLU_NAMES(GLS_FAIL)
#undef GLS_FAIL
#undef GLS_FAIL_HOST
  glsSetLazyStubs(&glsEntryPoints);
}

template <class F>
static int glsBind(F* slot, void* p) {
  *slot = reinterpret_cast<F>(p);
  // The slot is written either way, null for a missing symbol; only a found one counts.
  return p != nullptr;
}

template <class F>
static int glsBindHost(F* slot, void* lib, const char* name, F host) {
  *slot = hostWglAvailable(lib, name) ? host : nullptr;
  return *slot != nullptr;
}

static int glsResolveGL(void* lib) {
  int ok = 1;
// ok is ANDed over every name, so one missing symbol fails the resolve while every slot is still
// written.
#define GLS_RESOLVE(n) ok &= glsBind(&glsEntryPoints.n, hostLibSym(lib, #n));
#define GLS_RESOLVE_HOST(n, h, ...) ok &= glsBindHost(&glsEntryPoints.n, lib, #n, &h);
  GLS_GL_NAMES(GLS_RESOLVE)
  GLS_WGL_NAMES(GLS_RESOLVE_HOST)
  GLS_PF_NAMES(GLS_RESOLVE_HOST)
  return ok;
}

static int glsResolveGLU(void* lib) {
  int ok = 1;
  // Reuses GLS_RESOLVE, still defined from glsResolveGL; both macros are undefined only after this
  // use.
  GLS_GLU_NAMES(GLS_RESOLVE)
#undef GLS_RESOLVE
#undef GLS_RESOLVE_HOST
  return ok;
}

static void glsCopyText(char* to, const char* from, size_t size) {
  // Truncates to size-1 bytes and always terminates; null copies as an empty string.
  snprintf(to, size, "%s", from ? from : "");
}

static size_t glsDirectoryLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? (size_t)(slash - path) : 0;
}

static int glsSameDirectory(const char* a, const char* b) {
  size_t n = glsDirectoryLength(a);
  // Exact, case-sensitive comparison of the directory parts only; two paths without a slash count
  // as the same directory.
  return n == glsDirectoryLength(b) && strncmp(a, b, n) == 0;
}

static void glsSetEnvironment(const char* name, const char* value) {
  // A name=value text longer than 255 characters is skipped, and the variable keeps its value.
  if (strlen(name) + 1 + strlen(value ? value : "") > 255) return;
  hostSetEnv(name, value ? value : "");
}

/*
** Fills one info from a GL and a GLU path. Bit 31 of the flags stays set for
** the caller to clear.
*/
static int glsFillDriverInfo(const char* glPath, const char* gluPath, glsDriverInfo* info) {
  if (!glPath || !info) return GLS_ERR_ARG;
  *info = glsDriverInfo{};
  if (!hostFileLastWriteTime(glPath, &info->gl.timeHigh, &info->gl.timeLow)) return GLS_ERR_ARG;
  // Assigned, not ORed, so the flags start from GLS_INFO_FILLING alone.
  info->flags = GLS_INFO_FILLING;

  // The GLU library is kept only when it is named, not ignored, readable and has a full path; a
  // missing version alone only sets GLS_INFO_GLU_NO_VERSION.
  int gluUsable = 0;
  if (gluPath && *gluPath && !(gs.glsModuleFlags & GLS_IGNORE_GLU) &&
      hostFileLastWriteTime(gluPath, &info->glu.timeHigh, &info->glu.timeLow)) {
    if (!hostLibFileVersion(gluPath, &info->glu.versionMS, &info->glu.versionLS))
      info->flags |= GLS_INFO_GLU_NO_VERSION;
    gluUsable = hostFullPathName(gluPath, info->glu.path, sizeof info->glu.path) != 0;
  }
  // Emptying the path makes the staleness check and the directory test skip this GLU library.
  if (!gluUsable) {
    info->glu.path[0] = 0;
    info->flags |= GLS_INFO_NO_GLU;
  }

  // No library here carries company or product texts: a versioned library
  // has an empty description.
  if (!hostLibFileVersion(glPath, &info->gl.versionMS, &info->gl.versionLS)) {
    glsCopyText(info->aDriverDescription, "Unknown", sizeof info->aDriverDescription);
    info->flags |= GLS_INFO_GL_NO_VERSION;
  }

  // This failure comes with the flags already partly set; enumeration does not count the slot, so
  // the next row reuses it.
  if (!hostFullPathName(glPath, info->gl.path, sizeof info->gl.path)) return GLS_ERR_ARG;
  char sys[GLS_PATH_SIZE];
  size_t n = hostLibSystemDirectory(sys, sizeof sys);
  // Directly in the system directory means the directory, then one slash, then no further slash:
  // with /usr/lib, /usr/lib/libGL.so.1 matches and is the system GL, while /usr/lib/x/libGL.so.1
  // does not match.
  if (n && strncmp(info->gl.path, sys, n) == 0 && info->gl.path[n] == '/' &&
      !strchr(info->gl.path + n + 1, '/')) {
    info->flags |= GLS_INFO_IN_SYSTEM_DIR;
    if (strcmp(info->gl.path + n, glsSystemGL) == 0) info->flags |= GLS_INFO_SYSTEM_GL;
  }

  // Unless GLS_ANY_DIRECTORY is set, a GLU library in another directory is dropped like a missing
  // one.
  if (!(gs.glsModuleFlags & GLS_ANY_DIRECTORY) && info->glu.path[0] &&
      !glsSameDirectory(info->gl.path, info->glu.path)) {
    info->glu.path[0] = 0;
    info->flags |= GLS_INFO_NO_GLU;
  }
  return GLS_OK;
}

uint32_t glsEnumerateDrivers(void) {
  // Reset first, so a failed directory lookup leaves an empty list.
  gs._glsNumberOfDriverInfos = 0;
  char sys[GLS_PATH_SIZE];
  size_t n = hostLibSystemDirectory(sys, sizeof sys);
  if (!n) return 0;
  for (uint32_t row = 0; row < glsNumberOfCandidates && gs._glsNumberOfDriverInfos < GLS_MAX_DRIVERS;
       row++) {
    const glsDriverCandidate& c = aDrivers[row];
    if (!c.dll[0]) continue;   // no library of this kind here
    // Skips a row whose joined path would not fit GLS_PATH_SIZE with its terminator.
    if (n + strlen(c.dll) >= GLS_PATH_SIZE || n + strlen(c.glu) >= GLS_PATH_SIZE) continue;
    std::string gl = std::string(sys) + c.dll, glu = std::string(sys) + c.glu;
    glsDriverInfo* info = &gs._glsDriverInfos[gs._glsNumberOfDriverInfos];
    if (glsFillDriverInfo(gl.c_str(), glu.c_str(), info) != GLS_OK) continue;
    // Clears the filling bit and adds the row's own flags.
    info->flags = (info->flags & ~GLS_INFO_FILLING) | c.flags;
    // Only a non-empty row description replaces "Unknown" or the empty one.
    if (c.aDriverDescription[0])
      glsCopyText(info->aDriverDescription, c.aDriverDescription, sizeof info->aDriverDescription);
    gs._glsNumberOfDriverInfos++;
  }
  return gs._glsNumberOfDriverInfos;
}

static int glsFileExists(const char* path) {
  uint32_t high, low;
  return hostFileLastWriteTime(path, &high, &low);
}

// The list is built again when it is empty or names a file that is gone.
static void glsKeepListCurrent(void) {
  bool stale = gs._glsNumberOfDriverInfos == 0;
  for (uint32_t i = 0; i < gs._glsNumberOfDriverInfos && !stale; i++) {
    const glsDriverInfo& info = gs._glsDriverInfos[i];
    // A GLU path that the fill emptied is not checked.
    stale = !glsFileExists(info.gl.path) || (info.glu.path[0] && !glsFileExists(info.glu.path));
  }
  if (stale) glsEnumerateDrivers();
}

int glsGetDriverInfo(uint32_t index, glsDriverInfo* out) {
  // A rebuild packs the surviving rows from index 0, so an index can name another driver after a
  // file vanishes.
  glsKeepListCurrent();
  if (!out || index >= gs._glsNumberOfDriverInfos) return GLS_ERR_ARG;
  *out = gs._glsDriverInfos[index];
  return GLS_OK;
}

int glsLoadDriver(uint32_t index) {
  glsKeepListCurrent();
  if (index >= gs._glsNumberOfDriverInfos) {
    // Nothing loaded: the failing or break stubs replace the table, so the lazy stubs retry later.
    if (!gs.glsGLLibrary) glsFillUnloaded();
    return GLS_ERR_ARG;
  }
  const glsDriverInfo& info = gs._glsDriverInfos[index];
  int r = glsLoadDriverFiles(info.gl.path, info.glu.path);
  // Loading by files leaves the index at -1, since glsLoad starts with an unload.
  if (r == GLS_OK) gs._glsLoadedDriverIndex = (int32_t)index;
  return r;
}

static int glsLoad(const char* glPath, const char* gluPath) {
  // Unloading first restores any saved values, so the saves below capture the originals and not
  // this module's overrides.
  glsUnloadDriver();
  if (!(gs.glsModuleFlags & GLS_KEEP_ENVIRONMENT)) {
    if (!gs.glsSplashSaved) {
      const char* v = hostGetEnv(glsSplashVariable);
      gs.glsSplashWasSet = v != nullptr;
      gs.glsSavedSplash = v ? v : "";
      gs.glsSplashSaved = true;
    }
    glsSetEnvironment(glsSplashVariable, "1");
  }
  if (!(gs.glsModuleFlags & GLS_KEEP_REGISTRY)) {
    if (!gs.glsDispatchSaved) {
      if (!hostRegGetDword(HOST_HKEY_LOCAL_MACHINE, glsDispatchKey, glsDispatchValue,
                           &gs.glsSavedDispatch))
        gs.glsSavedDispatch = 0;
      gs.glsDispatchSaved = true;
    }
    hostRegSetDword(HOST_HKEY_LOCAL_MACHINE, glsDispatchKey, glsDispatchValue, 1);
  }
  int withGLU = gluPath && *gluPath;
  // These checks come after the environment and registry writes; glsLoadDriverFiles fills the
  // stubs without unloading, so the overrides remain until the next unload.
  if (!glPath || !*glPath) return GLS_ERR_LOAD;
  if (!(gs.glsModuleFlags & GLS_ANY_DIRECTORY) && withGLU && !glsSameDirectory(glPath, gluPath))
    return GLS_ERR_LOAD;

  gs.glsGLLibrary = hostLibOpen(glPath);   // stays loaded for the life of the process
  if (!gs.glsGLLibrary) return GLS_ERR_LOAD;
  // A resolve failure does not stop the load here; ok is checked only after the GLU library too.
  int ok = glsResolveGL(gs.glsGLLibrary);
  glsCopyText(gs._glsGLDriverFilePath, glPath, sizeof gs._glsGLDriverFilePath);

  // With GLS_IGNORE_GLU a given GLU path is neither opened nor recorded.
  if (withGLU && !(gs.glsModuleFlags & GLS_IGNORE_GLU)) {
    gs.glsGLULibrary = hostLibOpen(gluPath);
    // A GLU library that fails to open ends as GLS_ERR_ENTRY, not GLS_ERR_LOAD.
    ok &= gs.glsGLULibrary && glsResolveGLU(gs.glsGLULibrary);
    glsCopyText(gs._glsGLUDriverFilePath, gluPath, sizeof gs._glsGLUDriverFilePath);
  }
  if (!ok) {
    // Restores the saved values and clears the table; the caller then installs the failing stubs.
    glsUnloadDriver();
    return GLS_ERR_ENTRY;
  }
  return GLS_OK;
}

int glsLoadDriverFiles(const char* glPath, const char* gluPath) {
  int r = glsLoad(glPath, gluPath);
  // Every failed load ends with failing stubs (or break stubs), never a half-resolved table.
  if (r != GLS_OK) glsFillUnloaded();
  return r;
}

void glsUnloadDriver(void) {
  gs.glsGLLibrary = nullptr;   // never closed: unloading a GL library is unsafe
  // Unlike the GL library, the GLU library is closed.
  if (gs.glsGLULibrary) hostLibClose(gs.glsGLULibrary);
  gs.glsGLULibrary = nullptr;
  hostWglUnbind();
  if (!(gs.glsModuleFlags & GLS_KEEP_ENVIRONMENT) && gs.glsSplashSaved) {
    if (gs.glsSplashWasSet)
      glsSetEnvironment(glsSplashVariable, gs.glsSavedSplash.c_str());
    else
      hostSetEnv(glsSplashVariable, nullptr);
    gs.glsSplashSaved = false;
  }
  if (!(gs.glsModuleFlags & GLS_KEEP_REGISTRY) && gs.glsDispatchSaved) {
    hostRegSetDword(HOST_HKEY_LOCAL_MACHINE, glsDispatchKey, glsDispatchValue, gs.glsSavedDispatch);
    gs.glsDispatchSaved = false;
  }
  // After an explicit unload no lazy stub remains: every slot is null, or the break stub when
  // GLS_BREAK_STUBS is set.
  glsClearTable();
  gs._glsGLDriverFilePath[0] = 0;
  gs._glsGLUDriverFilePath[0] = 0;
  gs._glsLoadedDriverIndex = -1;
}

int glsIsDriverLoaded(void) { return gs.glsGLLibrary != nullptr; }

int glsGetLoadedDriverInfo(glsDriverInfo* out) {
  if (!out || !gs.glsGLLibrary) return GLS_ERR_NOT_LOADED;
  // Loaded by files: the info is filled fresh from the recorded paths, so its flags still carry
  // GLS_INFO_FILLING.
  if (gs._glsLoadedDriverIndex < 0)
    return glsFillDriverInfo(gs._glsGLDriverFilePath, gs._glsGLUDriverFilePath, out);
  *out = gs._glsDriverInfos[gs._glsLoadedDriverIndex];
  return GLS_OK;
}

uint32_t glsGetLoadedDriverFlags(void) {
  glsDriverInfo info;
  // 0x70 is GLS_INFO_GL_NO_VERSION with GLS_INFO_NO_GLU, so nothing loaded reads as filling,
  // unversioned and without GLU.
  if (glsGetLoadedDriverInfo(&info) != GLS_OK) return GLS_INFO_FILLING | 0x70;
  return info.flags;
}

uint32_t glsGetFlags(void) { return gs.glsModuleFlags; }

uint32_t glsSetFlags(uint32_t flags) {
  uint32_t old = gs.glsModuleFlags;
  gs.glsModuleFlags = flags;
  // Turning GLS_BREAK_STUBS on unloads the driver at once so every slot becomes a break stub;
  // turning it off leaves the slots as they are.
  if (flags & GLS_BREAK_STUBS) glsUnloadDriver();
  return old;
}
