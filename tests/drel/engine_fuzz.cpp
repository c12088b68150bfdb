// Calls of the engine package's script functions, built from the input:
// which function, how many arguments and of what kind (numbers of any
// value, texts, nil, tables, and user-type values of live, flushed and
// made-up addresses under any tag), run through the script host.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "fuzzcall.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobsnd.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"

namespace {

// Functions that end the program, open windows, write files or draw with
// no context; and the light, which nothing a script can do ever frees.
const char* const kLeftOut[] = {"ztExitGame",  "ztSetVideoMode", "ztSaveSettings", "ztScreenShot", "ztRecordInput",
                                "ztFogEnable", "ztFogDisable",   "ztFogStartEnd",  "ztFogColor",   "ztDoWideScreen",
                                "klGobGLCreate"};

KLSCENE* scene;

void setup() {
  fuzzEnterGameDir("enginefuzz");
  drelLuaInit();
  klGobInit();
  klInitControl(150, 10);
  scene = klSceneCreate();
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

std::string argument(FuzzBytes& in, int values) {
  switch (in.byte() % 8) {
    case 0: return in.number();
    case 1: return std::to_string((int)(int8_t)in.byte());
    case 2: return in.text();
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
  FuzzBytes in = {data, size};
  // The values: live objects, their positions, orientations and a sound;
  // a flushed object with its fields and sound; addresses of nothing.
  KLGOB* a = liveObject("a");
  KLGOB* b = liveObject("b");
  KLGOB* gone = liveObject("gone");
  KLGOBSOUND* sounds[2];
  for (KLGOBSOUND*& s : sounds) s = klGobSoundMake("none");
  klListAppend(&a->sounds, (klListItem)sounds[0], ZT_HERE);
  klListAppend(&gone->sounds, (klListItem)sounds[1], ZT_HERE);
  void* goneAt = drelBindGobValue(gone);
  void* gonePosition = drelBindValue(&gone->position, DREL_BIND_POSITION);
  void* goneSound = drelBindValue(sounds[1], DREL_BIND_SOUND);
  klGobDelete(gone);
  klGobFlushDeleted(scene);
  static const char* const kTypes[] = {"KLGOB", "KLSCENE", "KLGOBSOUND", "fvector", "quaternion", "KLGOBLIGHT"};
  // Records by their script values, the scene by its address, and bare
  // addresses of records and of nothing.
  void* addresses[] = {drelBindGobValue(a),
                       drelBindGobValue(b),
                       drelBindValue(&a->position, DREL_BIND_POSITION),
                       drelBindValue(&b->position, DREL_BIND_POSITION),
                       drelBindValue(&a->orientation, DREL_BIND_ORIENTATION),
                       scene,
                       drelBindValue(sounds[0], DREL_BIND_SOUND),
                       goneAt,
                       gonePosition,
                       goneSound,
                       (char*)a + 4,
                       (void*)(uintptr_t)in.word()};
  const int kAddresses = (int)(sizeof addresses / sizeof addresses[0]);
  int values = 0;
  // Each address under its own type, then as many as the input asks under any type.
  const char* own[] = {"KLGOB", "KLGOB", "fvector", "fvector", "quaternion", "KLSCENE", "KLGOBSOUND", "KLGOB",
                       "fvector", "KLGOBSOUND", "KLGOB", "KLGOB"};
  for (int i = 0; i < kAddresses; i++) fuzzSetValue(values++, addresses[i], tolua_tag(own[i]));
  for (int extra = in.byte() % 4; extra > 0; extra--)
    fuzzSetValue(values++, addresses[in.byte() % kAddresses], tolua_tag(kTypes[in.byte() % 6]));

  for (int calls = 0; in.n > 0 && calls < 24; calls++) {
    const drelBindEntry& f = drelLuaEngineCatalog[in.byte() % drelLuaEngineCatalog_count];
    if (fuzzLeftOut(kLeftOut, f.name)) continue;
    drelLuaDoString(fuzzCall(f, in, [&](FuzzBytes& b) { return argument(b, values); }).c_str());
  }
  kluClearConsole();
  ztInputShutdown();
  ztSetLanguage(0);
  klSceneReset(scene);
  dropObjects();
  return 0;
}
