// The rule every instant save keeps, for tests that ask for saves (soaks
// among them): after the save's frames, the file of the name either loads
// back (the load's own check takes its bytes) or the save was refused with
// "Instant save refused: <name>: <why>" (or, when the file system failed
// it, "Instant save failed: ...") on the console and the older file left
// as it was.
//
//   SaveWatch w = saveWatchStart("soak");    // before asking for the save
//   drelLuaDoString("drelStartInstantSave('soak', 'soak')");
//   frames(2);
//   EXPECT_EQ(saveWatchVerdict(w), "");
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drel/drelinstant.h"
#include "klu/kluconsole.h"

struct SaveWatch {
  std::string name;             // as the script passes it
  std::vector<uint8_t> before;  // the file's bytes when the watch began
  const char* lastLine;         // the console's newest line then (null: none)
};

inline std::vector<uint8_t> saveWatchBytes(const std::string& name) {
  char path[DREL_INSTANT_PATH_MAX];
  if (!drelInstantSavePath(name.c_str(), path)) return {};
  std::string file = path;
  for (char& c : file)
    if (c == '\\') c = '/';
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline SaveWatch saveWatchStart(const char* name) {
  const int lines = kluGetConsole()->lines.count;
  return {name, saveWatchBytes(name), lines > 0 ? kluConsoleLine(lines - 1) : nullptr};
}

// The console's lines printed since the watch began, the parts of a long
// message joined again.
inline std::string saveWatchConsoleSince(const SaveWatch& w) {
  const int lines = kluGetConsole()->lines.count;
  int from = 0;
  for (int i = lines - 1; w.lastLine && i >= 0; i--)
    if (kluConsoleLine(i) == w.lastLine) {
      from = i + 1;
      break;
    }
  std::string text;
  for (int i = from; i < lines; i++) {
    const std::string line = kluConsoleLine(i);
    if (i > from && line.compare(0, 5, "     ") == 0) text += line.substr(5);
    else text += (i > from ? "\n" : "") + line;
  }
  return text;
}

// "" when the rule held; else what broke it.
inline std::string saveWatchVerdict(const SaveWatch& w) {
  const std::vector<uint8_t> now = saveWatchBytes(w.name);
  const std::string console = saveWatchConsoleSince(w);
  const bool said = console.find("Instant save refused: " + w.name + ": ") != std::string::npos ||
                    console.find("Instant save failed: " + w.name + ": ") != std::string::npos;
  if (now != w.before) {
    if (said) return "refused on the console, yet the file changed";
    if (const char* why = drelInstantCheck(now.data(), now.size()))
      return std::string("written, and its own check refuses it: ") + why;
    return "";
  }
  if (said) return "";
  if (!now.empty() && !drelInstantCheck(now.data(), now.size())) return "";   // written again, the same bytes
  return "neither written nor refused on the console";
}
