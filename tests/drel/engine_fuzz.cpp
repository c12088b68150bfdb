// Calls of the engine package's script functions, built from the input:
// which function, how many arguments and of what kind (numbers of any
// value, texts, nil, tables, and user-type values of live, flushed and
// made-up addresses under any tag), run through the script host.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobsnd.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/ztinput.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

// Functions that end the program, open windows, write files or draw with
// no context; and the light, which nothing a script can do ever frees.
const char* const kLeftOut[] = {"ztExitGame",  "ztSetVideoMode", "ztSaveSettings", "ztScreenShot", "ztRecordInput",
                                "ztFogEnable", "ztFogDisable",   "ztFogStartEnd",  "ztFogColor",   "ztDoWideScreen",
                                "klGobGLCreate"};

KLSCENE* scene;

bool leftOut(const char* name) {
  for (const char* n : kLeftOut)
    if (strcmp(n, name) == 0) return true;
  return false;
}

void setup() {
  setenv("DREL_HEADLESS", "1", 1);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("enginefuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  kluInitConsole(40, 30);
  drelLuaInit();
  klGobInit();
  klInitControl(150, 10);
  scene = klSceneCreate();
}

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint64_t word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; i++) w = w << 8 | byte();
    return w;
  }
};

void setValue(int i, void* p, const char* type) {
  lua_beginblock();
  tolua_pushusertype(p, tolua_tag(type));
  lua_setglobal(("v" + std::to_string(i)).c_str());
  lua_endblock();
}

KLGOB* liveObject(const char* name) {
  KLGOB* g = klGobCreate(name);
  klGobAttach(scene, nullptr, g, -1);
  return g;
}

// Every object goes, by a flush: the next input starts with none.
void dropObjects() {
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++)
    klGobDelete(klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot)));
  klGobFlushDeleted(scene);
}

std::string argument(Bytes& in, int values) {
  switch (in.byte() % 8) {
    case 0: {
      uint64_t w = in.word();
      double d;
      memcpy(&d, &w, sizeof d);
      char buf[64];
      if (d != d) return "(0/0)";
      if (d - d != 0) return d > 0 ? "(1/0)" : "(-1/0)";
      snprintf(buf, sizeof buf, "%.17g", d);
      return buf;
    }
    case 1: return std::to_string((int)(int8_t)in.byte());
    case 2: {
      std::string s = "'";
      for (int len = in.byte() % 12; len > 0; len--) s += (char)('a' + in.byte() % 26);
      return s + (in.byte() & 1 ? "%s%n'" : "'");
    }
    case 3: return "nil";
    case 4: return "{}";
    default: return "v" + std::to_string(in.byte() % values);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size > 4096) return 0;
  Bytes in = {data, size};
  // The values: live objects, their positions, orientations and a sound;
  // a flushed object with its fields and sound; addresses of nothing.
  KLGOB* a = liveObject("a");
  KLGOB* b = liveObject("b");
  KLGOB* gone = liveObject("gone");
  KLGOBSOUND* sounds[2];
  for (KLGOBSOUND*& s : sounds) {
    s = (KLGOBSOUND*)ZT_ALLOC(sizeof(KLGOBSOUND), 0);
    memset(s, 0, sizeof *s);
    s->slot = -1;
  }
  klListAppend(&a->sounds, (klListItem)sounds[0], ZT_HERE);
  klListAppend(&gone->sounds, (klListItem)sounds[1], ZT_HERE);
  void* goneAt = gone;
  void* gonePosition = &gone->position;
  klGobDelete(gone);
  klGobFlushDeleted(scene);
  static const char* const kTypes[] = {"KLGOB", "KLSCENE", "KLGOBSOUND", "fvector", "quaternion", "KLGOBLIGHT"};
  void* addresses[] = {a, b, &a->position, &b->position, &a->orientation, scene, sounds[0], goneAt, gonePosition,
                       sounds[1], (char*)a + 4, (void*)(uintptr_t)in.word()};
  const int kAddresses = (int)(sizeof addresses / sizeof addresses[0]);
  int values = 0;
  // Each address under its own type, then as many as the input asks under any type.
  const char* own[] = {"KLGOB", "KLGOB", "fvector", "fvector", "quaternion", "KLSCENE", "KLGOBSOUND", "KLGOB",
                       "fvector", "KLGOBSOUND", "KLGOB", "KLGOB"};
  for (int i = 0; i < kAddresses; i++) setValue(values++, addresses[i], own[i]);
  for (int extra = in.byte() % 4; extra > 0; extra--)
    setValue(values++, addresses[in.byte() % kAddresses], kTypes[in.byte() % 6]);

  for (int calls = 0; in.n > 0 && calls < 24; calls++) {
    const drelBindEntry& f = drelLuaEngineCatalog[in.byte() % drelLuaEngineCatalog_count];
    if (leftOut(f.name)) continue;
    int declared = f.args[0] ? 1 : 0;
    for (const char* c = f.args; *c; c++) declared += *c == ',';
    int count = in.byte() % (declared + 2);
    std::string call = std::string("r = ") + f.name + "(";
    for (int i = 0; i < count; i++) call += (i ? ", " : "") + argument(in, values);
    call += ")";
    drelLuaDoString(call.c_str());
  }
  kluClearConsole();
  ztInputShutdown();
  ztSetLanguage(0);
  klSceneReset(scene);
  dropObjects();
  return 0;
}
