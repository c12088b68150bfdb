// gls, the OpenGL driver loader of the game and the launcher. It finds the
// candidate driver libraries in the system directory (keeping at most three),
// stamps each with its file time, version and path, loads one at run time and
// resolves every OpenGL 1.1, WGL, pixel-format and GLU entry point into
// glsEntryPoints, through which all drawing goes. Code that draws includes
// "gls/glsgl.h" and calls each entry by its own name.
//
// On this system:
// - The system directory is the one the dynamic linker loads the system GL
//   library from. A candidate row whose Windows library has a counterpart here
//   names it (row 0: "/libGL.so.1" and "/libGLU.so.1"); the rows without one
//   name no file and are never found.
// - A library's version resource is the version in its file name; libraries
//   carry no company or product texts, so a described one has an empty
//   description (enumeration puts the row's in its place).
// - Paths keep their case and are compared exactly.
// - The WGL and pixel-format entries are the host's thin wrappers over the GLX
//   calls of the loaded GL library (host/hgl.h); there is no gdi32 library.
// - A GL library, once loaded, stays loaded: unloading one is unsafe, so an
//   unload forgets the libraries and clears the table.
// - The driver list is built again whenever it names a file that is gone.
#pragma once
#include <cstdint>

#include <GL/gl.h>
#include <GL/glu.h>

#include "gls/glsnames.h"

// The host's device and context handles and its pixel-format record, opaque
// to the table's users: only the host and the loader see inside them.
typedef struct hostDeviceContext* hostDC;
typedef void* hostGLRC;
typedef void (*hostProc)(void);
struct hostPixelFormatDescriptor;

enum {
  GLS_OK = 0,
  GLS_ERR_LOAD = 1,         // GL library not loaded, or GLU library in another directory
  GLS_ERR_ENTRY = 2,        // an entry point or the GLU library is missing
  GLS_ERR_NOT_LOADED = 3,   // no driver loaded, or no output record
  GLS_ERR_ARG = 4,          // bad argument or index; file not readable or path too long
};

// Flags of a driver info.
enum : uint32_t {
  GLS_INFO_FILLING = 0x80000000u,      // set while a fill runs; enumeration clears it
  GLS_INFO_SYSTEM_GL = 0x04,           // the system directory's own GL library
  GLS_INFO_IN_SYSTEM_DIR = 0x08,       // the GL library lies directly in the system directory
  GLS_INFO_GL_NO_VERSION = 0x10,       // description "Unknown"
  GLS_INFO_GLU_NO_VERSION = 0x40,
  GLS_INFO_NO_GLU = 0x60,              // no usable GLU library; its path is empty
};

// Module flags (glsGetFlags / glsSetFlags).
enum : uint32_t {
  GLS_IGNORE_GLU = 0x01,
  GLS_ANY_DIRECTORY = 0x02,       // skip the same-directory test
  GLS_KEEP_ENVIRONMENT = 0x10,
  GLS_KEEP_REGISTRY = 0x20,
  GLS_BREAK_STUBS = 0x40,         // unloaded entries break into the debugger
};

enum { GLS_MAX_DRIVERS = 3, GLS_PATH_SIZE = 260, GLS_DESCRIPTION_SIZE = 256 };

struct glsDriverCandidate {
  uint32_t flags;                  // OR-ed into the info built from this row
  char dll[GLS_PATH_SIZE];         // GL library, "/name", appended to the system directory
  char glu[GLS_PATH_SIZE];         // its GLU library, same form
  char aDriverDescription[GLS_DESCRIPTION_SIZE];
};

struct glsDriverFileInfo {
  uint32_t timeHigh, timeLow;      // last write, FILETIME
  uint32_t versionMS, versionLS;   // 0 when the file has no version
  char path[GLS_PATH_SIZE];        // full path; empty for a missing or unusable GLU library
};

struct glsDriverInfo {
  uint32_t flags;
  char aDriverDescription[GLS_DESCRIPTION_SIZE];
  glsDriverFileInfo gl;
  glsDriverFileInfo glu;
};

uint32_t glsEnumerateDrivers(void);
int      glsGetDriverInfo(uint32_t index, glsDriverInfo* out);
int      glsLoadDriver(uint32_t index);
int      glsLoadDriverFiles(const char* glPath, const char* gluPath);
void     glsUnloadDriver(void);
int      glsIsDriverLoaded(void);
int      glsGetLoadedDriverInfo(glsDriverInfo* out);
uint32_t glsGetLoadedDriverFlags(void);
uint32_t glsGetFlags(void);
uint32_t glsSetFlags(uint32_t flags);   // returns the old word

// The entry-point table: one typed pointer per name, in the order of
// glsnames.h. Before the first load only the four lazy stubs are set, and an
// unload clears every entry; after a load that fails every entry answers
// failure (0, null) and the lazy stubs try driver 0 again.
struct glsEntryPointTable {
#define GLS_ENTRY(n) decltype(&::n) n;
#define GLS_HOST_ENTRY(n, h, type, args) type(*n) args;
  GLS_GL_NAMES(GLS_ENTRY)
  GLS_WGL_NAMES(GLS_HOST_ENTRY)
  GLS_PF_NAMES(GLS_HOST_ENTRY)
  GLS_GLU_NAMES(GLS_ENTRY)
#undef GLS_ENTRY
#undef GLS_HOST_ENTRY
};

enum { GLS_ENTRY_COUNT = sizeof(glsEntryPointTable) / sizeof(void*) };   // 408

extern glsEntryPointTable glsEntryPoints;
