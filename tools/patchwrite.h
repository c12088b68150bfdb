// Writer of the updater's signed patches (format in updater/drelpatch.h):
// entries made from file contents, the difference of two trees, and the
// container signed with an Ed25519 private seed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pwVersion {
  uint32_t fromMajor = 1000, fromMinor = 0, toMajor = 1000, toMinor = 1;
};

// One entry as it goes into the file; the fields may be set by hand to
// write a bad patch on purpose.
struct pwItem {
  uint8_t op = 0, kind = 0;
  uint32_t mode = 0;
  std::string path;
  uint64_t oldSize = 0, newSize = 0;
  uint8_t oldHash[32] = {}, newHash[32] = {};
  std::vector<uint8_t> payload;
};

// kind: a payload kind of the format, or PW_SMALLEST for the smallest that fits.
constexpr int PW_SMALLEST = -1;
pwItem pwAdd(const std::string& path, const std::vector<uint8_t>& data, uint32_t mode, int kind = PW_SMALLEST);
pwItem pwReplace(const std::string& path, const std::vector<uint8_t>& oldData, const std::vector<uint8_t>& newData,
                 uint32_t mode, int kind = PW_SMALLEST);
pwItem pwDelete(const std::string& path, const std::vector<uint8_t>& oldData);

// The entries that turn the tree at oldDir into the one at newDir (regular
// files and their permission bits; a link in either is an error).
bool pwDiffTrees(const std::string& oldDir, const std::string& newDir, int kind, std::vector<pwItem>* items,
                 std::string* err);

// The whole file, signed by seed. Offsets are laid out in the order given.
std::vector<uint8_t> pwBuild(const pwVersion& version, const std::vector<pwItem>& items, const uint8_t seed[32]);

// A fresh key pair.
bool pwKeygen(uint8_t seed[32], uint8_t pub[32]);
