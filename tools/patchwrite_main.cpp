// patchwrite --keygen KEYFILE
//     writes a new private key to KEYFILE (64 hex digits) and prints its
//     public key in hex, for the updater's settings.
// patchwrite --key KEYFILE [--from MAJOR.MINOR] [--to MAJOR.MINOR] OLD NEW OUT
//     writes the patch that turns the tree OLD into the tree NEW.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/patchwrite.h"

namespace {

// Two lowercase digits per byte, high nibble first, so the byte 0xA3 becomes "a3" and 32 bytes
// become 64 characters.
std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Reads n bytes from the first 2n characters, one "%2x" pair at a time; a shorter string fails,
// and anything past those 2n characters is ignored.
bool unhex(const std::string& s, uint8_t* out, size_t n) {
  if (s.size() < 2 * n) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned v;
    if (std::sscanf(s.c_str() + 2 * i, "%2x", &v) != 1) return false;
    out[i] = (uint8_t)v;
  }
  return true;
}

// Only exactly two numbers are accepted. "2.5" converts 2 items, but "2.5x" also fills end and
// converts 3, so it is rejected. Each number has at most 9 digits and so fits a uint32_t.
bool version(const char* text, uint32_t* major, uint32_t* minor) {
  unsigned a, b;
  char end;
  if (std::sscanf(text, "%9u.%9u%c", &a, &b, &end) != 2) return false;
  *major = a;
  *minor = b;
  return true;
}

// Exit code 2 means a bad command line; 1 means a failure while working.
int usage() {
  std::fprintf(stderr,
               "usage: patchwrite --keygen KEYFILE\n"
               "       patchwrite --key KEYFILE [--from MAJOR.MINOR] [--to MAJOR.MINOR] OLD NEW OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Key generation is chosen only when exactly one argument follows --keygen.
  if (argc == 3 && std::strcmp(argv[1], "--keygen") == 0) {
    uint8_t seed[32], pub[32];
    if (!pwKeygen(seed, pub)) return std::fprintf(stderr, "patchwrite: no random source\n"), 1;
    std::ofstream out(argv[2], std::ios::trunc);
    // One line of 64 hex digits: the form that getline and unhex read back under --key.
    out << hex(seed, 32) << "\n";
    if (!out.flush()) return std::fprintf(stderr, "patchwrite: cannot write %s\n", argv[2]), 1;
    std::printf("%s\n", hex(pub, 32).c_str());
    return 0;
  }
  pwVersion v;
  std::string keyFile;
  int i = 1;
  // Options are taken in pairs while the argument starts with "--" and has a value. The loop stops
  // at the first other argument, leaving i on OLD. A bad --from or --to value, or an unknown
  // option, ends in usage.
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (std::strcmp(argv[i], "--key") == 0) keyFile = argv[i + 1];
    else if (std::strcmp(argv[i], "--from") == 0 && version(argv[i + 1], &v.fromMajor, &v.fromMinor)) continue;
    else if (std::strcmp(argv[i], "--to") == 0 && version(argv[i + 1], &v.toMajor, &v.toMinor)) continue;
    else return usage();
  }
  // Without --from or --to, the versions keep pwVersion's defaults.
  if (keyFile.empty() || argc - i != 3) return usage();
  std::ifstream keyIn(keyFile);
  std::string keyText;
  uint8_t seed[32];
  if (!std::getline(keyIn, keyText) || !unhex(keyText, seed, 32))
    return std::fprintf(stderr, "patchwrite: %s holds no key\n", keyFile.c_str()), 1;
  std::vector<pwItem> items;
  std::string err;
  if (!pwDiffTrees(argv[i], argv[i + 1], PW_SMALLEST, &items, &err))
    return std::fprintf(stderr, "patchwrite: %s\n", err.c_str()), 1;
  std::vector<uint8_t> patch = pwBuild(v, items, seed);
  // OUT is opened and truncated only after the diff and the build have succeeded.
  std::ofstream out(argv[i + 2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(patch.data()), (std::streamsize)patch.size());
  if (!out.flush()) return std::fprintf(stderr, "patchwrite: cannot write %s\n", argv[i + 2]), 1;
  std::printf("%zu entries, %zu bytes\n", items.size(), patch.size());
  return 0;
}
