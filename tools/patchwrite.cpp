/*
 * Builds signed update patches from entries made one at a time by pwAdd, pwReplace and pwDelete,
 * or from two file trees by pwDiffTrees. Each entry names a path and mode, the old file's size and
 * SHA-256 where one exists, and the new file's size and hash. Its payload is stored as is,
 * zstd-compressed, or compressed against the old file. pwBuild lays the entries' records and paths
 * into one table with the payloads after it. It then appends an Ed25519 signature over everything,
 * made from a seed that pwKeygen can create.
 */
#include "tools/patchwrite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "host/hsign.h"
#include "host/hzstd.h"
#include "updater/drelpatch.h"

namespace fs = std::filesystem;

namespace {

void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

// The payload of new data by kind; PW_SMALLEST tries every kind allowed.
void encode(pwItem* item, const std::vector<uint8_t>* old, const std::vector<uint8_t>& data, int kind) {
  std::vector<uint8_t> best = data, trial;
  item->kind = DP_STORED;
  // Candidates go in the order stored, zstd, delta, at level 19. A kind asked for wins even when
  // larger, and PW_SMALLEST takes a later one only when it is strictly smaller. A failed
  // compression keeps the earlier choice, and any other kind stores the data.
  if (kind == DP_ZSTD || kind == PW_SMALLEST) {
    if (hostZstdCompress(data.data(), data.size(), nullptr, 0, 19, &trial) &&
        (kind == DP_ZSTD || trial.size() < best.size())) {
      best.swap(trial);
      item->kind = DP_ZSTD;
    }
  }
  // zstd takes no empty reference, so an empty old file gets no delta
  if (old && !old->empty() && (kind == DP_DELTA || kind == PW_SMALLEST)) {
    if (hostZstdCompress(data.data(), data.size(), old->data(), old->size(), 19, &trial) &&
        (kind == DP_DELTA || trial.size() < best.size())) {
      best.swap(trial);
      item->kind = DP_DELTA;
    }
  }
  item->payload.swap(best);
  item->newSize = data.size();
  // Size and hash describe the new data itself, whatever the payload holds.
  hostSha256(data.data(), data.size(), item->newHash);
}

bool readFile(const fs::path& p, std::vector<uint8_t>* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct Listed {
  fs::path full;
  uint32_t mode;
};

bool listTree(const std::string& root, std::map<std::string, Listed>* files, std::string* err) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status looks at a link itself, so a link is refused below rather than followed.
    fs::file_status st = it->symlink_status();
    if (fs::is_directory(st)) continue;
    std::string rel = fs::relative(it->path(), root).generic_string();
    if (!fs::is_regular_file(st)) {
      *err = rel + ": not a regular file";
      return false;
    }
    (*files)[rel] = {it->path(), (uint32_t)st.permissions() & 0777};
  }
  if (ec) *err = root + ": " + ec.message();
  return !ec;
}

}  // namespace

pwItem pwAdd(const std::string& path, const std::vector<uint8_t>& data, uint32_t mode, int kind) {
  pwItem item;
  item.op = DP_ADD;
  item.path = path;
  item.mode = mode;
  // With no old file, a delta request falls back to plain zstd.
  encode(&item, nullptr, data, kind == DP_DELTA ? DP_ZSTD : kind);
  return item;
}

// An entry that names an existing file by its size and digest.
static pwItem onOld(uint8_t op, const std::string& path, const std::vector<uint8_t>& oldData) {
  pwItem item;
  item.op = op;
  item.path = path;
  item.oldSize = oldData.size();
  hostSha256(oldData.data(), oldData.size(), item.oldHash);
  return item;
}

pwItem pwReplace(const std::string& path, const std::vector<uint8_t>& oldData, const std::vector<uint8_t>& newData,
                 uint32_t mode, int kind) {
  pwItem item = onOld(DP_REPLACE, path, oldData);
  item.mode = mode;
  encode(&item, &oldData, newData, kind);
  return item;
}

pwItem pwDelete(const std::string& path, const std::vector<uint8_t>& oldData) {
  return onOld(DP_DELETE, path, oldData);
}

bool pwDiffTrees(const std::string& oldDir, const std::string& newDir, int kind, std::vector<pwItem>* items,
                 std::string* err) {
  std::map<std::string, Listed> olds, news;
  if (!listTree(oldDir, &olds, err) || !listTree(newDir, &news, err)) return false;
  std::vector<uint8_t> a, b;
  // New files are walked in sorted path order, and those with equal bytes and mode yield no entry;
  // deletes follow, also sorted. On a read error, entries already made stay in items.
  for (const auto& [rel, n] : news) {
    if (!readFile(n.full, &b)) return *err = rel + ": cannot be read", false;
    auto o = olds.find(rel);
    if (o == olds.end()) {
      items->push_back(pwAdd(rel, b, n.mode, kind));
      continue;
    }
    if (!readFile(o->second.full, &a)) return *err = rel + ": cannot be read", false;
    if (a != b || o->second.mode != n.mode) items->push_back(pwReplace(rel, a, b, n.mode, kind));
  }
  for (const auto& [rel, o] : olds) {
    if (news.count(rel)) continue;
    if (!readFile(o.full, &a)) return *err = rel + ": cannot be read", false;
    items->push_back(pwDelete(rel, a));
  }
  return true;
}

std::vector<uint8_t> pwBuild(const pwVersion& v, const std::vector<pwItem>& items, const uint8_t seed[32]) {
  std::vector<uint8_t> table, payloads;
  for (const pwItem& it : items) {
    // Each table entry is 104 fixed bytes followed by the path; the payload offset counts from the
    // start of the payload area and is 0 for an empty payload.
    put(table, it.op, 1);
    put(table, it.kind, 1);
    put(table, it.path.size(), 2);
    put(table, it.mode, 4);
    put(table, it.oldSize, 8);
    table.insert(table.end(), it.oldHash, it.oldHash + 32);
    put(table, it.newSize, 8);
    table.insert(table.end(), it.newHash, it.newHash + 32);
    put(table, it.payload.empty() ? 0 : payloads.size(), 8);
    put(table, it.payload.size(), 8);
    table.insert(table.end(), it.path.begin(), it.path.end());
    payloads.insert(payloads.end(), it.payload.begin(), it.payload.end());
  }
  // The header is the 8-byte magic, seven 32-bit fields (format 1, the from and to versions, entry
  // count, table size) and the 64-bit payload size: 44 bytes in all.
  std::vector<uint8_t> out = {'D', 'R', 'E', 'L', 'P', 'T', 'C', 'H'};
  for (uint32_t x : {1u, v.fromMajor, v.fromMinor, v.toMajor, v.toMinor, (uint32_t)items.size(), (uint32_t)table.size()})
    put(out, x, 4);
  put(out, payloads.size(), 8);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), payloads.begin(), payloads.end());
  uint8_t sig[64];
  // The signature covers the header, table and payloads, and ends the file.
  hostEd25519Sign(seed, out.data(), out.size(), sig);
  out.insert(out.end(), sig, sig + 64);
  return out;
}

bool pwKeygen(uint8_t seed[32], uint8_t pub[32]) {
  // Returns false if either the new seed or its public key cannot be made.
  return hostEd25519NewSeed(seed) && hostEd25519Public(seed, pub);
}
