// A small installation tree the updater's fuzz targets work on: made fresh
// for every input, read back whole to compare, removed at exit.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/hfsop.h"

namespace fuzztree {

typedef std::map<std::string, std::vector<uint8_t>> Tree;  // relative path -> bytes; a directory ends in "/"

inline std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The files the seeds were made against (tests/updater/corpus).
inline const Tree& base() {
  static const Tree t = {
      {"readme.txt", bytes("the first release\n")},
      {"game.dat", bytes(std::string(300, 'g') + "data")},
      {"data/", {}},
      {"data/level1.lvl", bytes("level one, as shipped")},
      {"data/Sounds/", {}},
      {"data/Sounds/boom.wav", bytes("RIFF....WAVEfmt ")},
  };
  return t;
}

inline void removeAll(const std::string& path) {
  hostFsInfo info;
  if (!hostFsStat(path.c_str(), &info)) return;
  if (info.kind == HFS_DIR) {
    std::vector<std::string> names;
    hostFsList(path.c_str(), &names);
    for (const std::string& n : names) removeAll(path + "/" + n);
    hostFsRmdir(path.c_str());
  } else if (info.kind != HFS_NONE) {
    hostFsUnlink(path.c_str());
  }
}

inline void make(const std::string& dir, const Tree& t) {
  removeAll(dir);
  hostFsMkdir(dir.c_str());
  for (const auto& [rel, data] : t) {
    std::string path = dir + "/" + rel;
    if (rel.back() == '/') {
      path.pop_back();
      hostFsMkdir(path.c_str());
    } else {
      hostFsCreate(path.c_str(), data.data(), data.size(), 0644);
    }
  }
}

inline void read(const std::string& dir, const std::string& rel, Tree* out) {
  std::vector<std::string> names;
  hostFsList(rel.empty() ? dir.c_str() : (dir + "/" + rel).c_str(), &names);
  for (const std::string& n : names) {
    std::string r = rel.empty() ? n : rel + "/" + n;
    hostFsInfo info;
    hostFsStat((dir + "/" + r).c_str(), &info);
    if (info.kind == HFS_DIR) {
      (*out)[r + "/"];
      read(dir, r, out);
    } else {
      hostFsReadAll((dir + "/" + r).c_str(), 1 << 30, &(*out)[r]);
    }
  }
}

inline Tree read(const std::string& dir) {
  Tree t;
  read(dir, "", &t);
  return t;
}

// A directory of this process's own under the working directory, gone at exit.
inline const std::string& scratch(const char* name) {
  static std::string dir;
  if (dir.empty()) {
    dir = std::string(name) + "." + std::to_string(getpid());
    std::atexit([] { removeAll(dir); });
  }
  return dir;
}

}  // namespace fuzztree
