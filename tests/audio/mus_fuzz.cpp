// Fuzz target: the ".mus" song-list reader and the jump walk. The input's
// first byte chooses the section files (empty or not); the rest, split at
// 0x01 bytes, is up to three song lists "f0".."f2". Each song that loads is
// played for a few refills on a loopback device.
#include "audio/music.h"
#include "audio/sound.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLists;
std::vector<uint8_t> gSection(4096, 0x11);
bool gEmptySections;
HSndDevice *gDevice;

FILE *fuzzOpen(const char *name, const char *) {
  if (name[0] == 'f' && name[1] >= '0' && name[1] <= '2' && !name[2]) {
    size_t i = (size_t)(name[1] - '0');
    if (i >= gLists.size()) return nullptr;
    std::string &list = gLists[i];
    return list.empty() ? fopen("/dev/null", "r") : fmemopen(list.data(), list.size(), "r");
  }
  if (gEmptySections) return fopen("/dev/null", "r");
  return fmemopen(gSection.data(), gSection.size(), "r");
}

void setUp() {
  hsndCreateLoopback(22050, &gDevice);
  soundInit(nullptr, gDevice, 16, 8192, 22050);
  musicInit(nullptr);
  musicSetDirectory("m", "acm");
  acmStreamFunctions io = *acmGetStreamFunctions();
  io.fopen = fuzzOpen;
  acmSetStreamFunctions(&io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (setUp(), true);
  if (!ready || size == 0) return 0;
  gEmptySections = data[0] & 1;
  gLists.clear();
  gLists.emplace_back();
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0x01 && gLists.size() < 3) gLists.emplace_back();
    else gLists.back().push_back((char)data[i]);
  }
  static const char *const names[] = {"f0", "f1", "f2"};
  musicLoadSongs(names, (int)gLists.size());
  for (int song = 0; song < (int)gLists.size(); song++) {
    if (musicPlaySection(song, (data[0] >> 1) & 3) != MUSIC_OK && musicPlay(song) != MUSIC_OK) continue;
    for (int turn = 0; turn < 3; turn++) {
      hsndRender(gDevice, nullptr, 4096);
      soundServiceAll();
    }
  }
  musicStop();
  return 0;
}
