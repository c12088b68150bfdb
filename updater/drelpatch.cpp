/*
 * Applies a signed patch to an installation directory so that an interruption at any point can be
 * finished or undone. Applier::run checks the Ed25519 signature over the whole file and parses it
 * with drelPatchParse. It then resolves every entry against the disk with plan and writes a
 * journal naming the directories to make and the files to touch, all before any other write. New
 * files are staged as ".drelnew" beside their targets, old ones are renamed to ".drelold", and the
 * staged ones take their place. The journal is then rewritten as done and its backups are dropped.
 * recoverJournal runs first on every application and after any failure: it finishes a done journal
 * or rolls back an apply journal, and every write in it passes through op.
 */
#include "updater/drelpatch.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <set>

#include "host/hfsop.h"
#include "host/hsign.h"
#include "host/hstr.h"
#include "host/hzstd.h"

namespace {

// The key whose signatures the shipped updater accepts. Its private half
// never leaves the release machine.
const uint8_t kBuiltInKey[32] = {
    0xda, 0x19, 0x2d, 0xfc, 0xd2, 0x44, 0xd6, 0xbe, 0x30, 0x82, 0x1e, 0xc7, 0xf5, 0x74, 0x6d, 0xa1,
    0xb4, 0x1a, 0x53, 0x76, 0xba, 0x29, 0x55, 0x42, 0x1d, 0xbe, 0x0d, 0x05, 0x67, 0x96, 0x6e, 0x26,
};

// The settings drelPatchApply32 checks against. They start value-initialized, so checkVersion is
// false and major and minor are 0, with the built-in key copied in; drelPatchConfigure replaces
// them whole.
drelPatchSettings gSettings = [] {
  drelPatchSettings s{};
  std::memcpy(s.publicKey, kBuiltInKey, 32);
  return s;
}();

// The number of writing operations since the hook was last set; drelPatchSetOperationHook resets
// it to 0.
void (*gOperationHook)(int) = nullptr;
int gOperations = 0;

// Staged new files and backups of old ones sit beside their targets under these suffixes.
// drelPatchPathAllowed refuses any path part ending in either one, with case folded, so a patch
// entry can never name one of them.
const char* const kNewSuffix = ".drelnew";
const char* const kOldSuffix = ".drelold";
const char* const kJournalNew = "update.journal.new";

// The English text that Reporter::message puts after the code. An unknown code gives an empty
// text.
const char* eptText(int code) {
  switch (code) {
    case EPT_COMMAND_LINE: return "the command line is not two quoted paths";
    case EPT_READ: return "the patch file cannot be read";
    case EPT_SIGNATURE: return "the patch is not signed by the maker";
    case EPT_FORMAT: return "the file is not a patch";
    case EPT_PATH: return "the patch names a path it may not touch";
    case EPT_DIRECTORY: return "the installation directory cannot be read";
    case EPT_VERSION: return "the patch is for another version";
    case EPT_MISSING: return "a file to change is missing";
    case EPT_CHANGED: return "a file to change is not the one the patch expects";
    case EPT_EXISTS: return "a file the patch adds is there already";
    case EPT_WRITE: return "a new file cannot be written";
    case EPT_DECODE: return "a new file does not decode to what was signed";
    case EPT_REPLACE: return "a file cannot be put in place";
    case EPT_JOURNAL: return "the journal cannot be written";
    case EPT_UNDONE: return "an interrupted update was undone";
    case EPT_UNDO_FAILED: return "undoing the update failed";
    case EPT_LINK: return "a link or special file is on a path of the patch";
    default: return "";
  }
}

// Wraps a callback that may be null, so each report can be made without a check.
struct Reporter {
  drelPatchCallback cb;
  void call(unsigned id, void* data) const {
    if (cb) cb(id, data);
  }
  // Sends an integer in the pointer argument, as ids 5 and 6 expect.
  void value(unsigned id, uintptr_t v) const { call(id, reinterpret_cast<void*>(v)); }
  // Builds, for example, code 9 with detail "data/a.bin" into "PATCH: ept0009 a file to change is
  // not the one the patch expects: data/a.bin". snprintf cuts anything past the 1400-byte buffer.
  // A stop is sent as id 3 and a warning as id 1.
  void message(bool stop, int code, const std::string& detail = "") const {
    char text[1400];
    std::snprintf(text, sizeof text, "PATCH: ept%04d %s%s%s", code, eptText(code),
                  detail.empty() ? "" : ": ", detail.c_str());
    call(stop ? 3 : 1, text);
  }
};

// Every write to the file system goes through here, so tests can stop the
// process between any two of them.
bool op(bool ok) {
  // The count rises whether or not the operation succeeded. The hook runs after the operation, so
  // a test that stops at number n has seen exactly n writes attempted.
  ++gOperations;
  if (gOperationHook) gOperationHook(gOperations);
  return ok;
}

// Little-endian reads from the patch bytes; rd64 joins two 32-bit halves, low half first.
uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t rd64(const uint8_t* p) { return rd32(p) | (uint64_t)rd32(p + 4) << 32; }

// Folds byte by byte with hostFoldCase. Every comparison of paths without case goes through this.
std::string fold(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = hostFoldCase(c);
  return r;
}

bool endsWithFolded(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // Only the tail is folded; the suffix is compared as given, so the lowercase suffix constants
  // also match a part such as "X.DRELNEW".
  return s.size() >= n && fold(s.substr(s.size() - n)) == suffix;
}

// Keeps empty parts, so "a//b" gives {"a", "", "b"}, "a/" gives {"a", ""} and "" gives {""}.
// drelPatchPathAllowed relies on this to refuse such paths.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

std::string join(const std::string& dir, const std::string& rel) { return dir + "/" + rel; }

// "a/b/c" gives "a/b", and "c" gives "". join(dir, "") then yields "dir/", which syncParents
// trims.
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// ------------------------------------------------------------------ journal
//   DRELJOURNAL 1 / phase apply|done / mkdir REL... / add|replace|delete REL... / end

struct JournalFile {
  int op;
  std::string rel;
};

// done chooses between finishing and rolling back when the journal is recovered. dirs are listed
// parents before children because plan walks each path from its first part.
struct Journal {
  bool done = false;
  std::vector<std::string> dirs;  // in the order they were made
  std::vector<JournalFile> files;
};

// Any op other than add or replace is written as "delete".
const char* opName(int op) { return op == DP_ADD ? "add" : op == DP_REPLACE ? "replace" : "delete"; }

// For example, one made directory "data" and one added file "data/x" give "DRELJOURNAL 1\nphase
// apply\nmkdir data\nadd data/x\nend\n".
std::string journalText(const Journal& j) {
  std::string t = "DRELJOURNAL 1\nphase ";
  t += j.done ? "done\n" : "apply\n";
  for (const std::string& d : j.dirs) t += "mkdir " + d + "\n";
  for (const JournalFile& f : j.files) t += std::string(opName(f.op)) + " " + f.rel + "\n";
  return t + "end\n";
}

// Accepts only exactly the shape journalText writes. The path is everything after the first space,
// so a path with spaces survives the round trip. Each path must pass drelPatchPathAllowed, so
// rollBack and finish only act on paths a patch could have named. Results are appended to *j, so
// callers pass a fresh Journal.
bool parseJournal(const std::vector<uint8_t>& bytes, Journal* j) {
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) return false;  // every line ends, "end" included
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // The shortest journal has three lines: the header, the phase and "end", with no directories or
  // files.
  if (lines.size() < 3 || lines[0] != "DRELJOURNAL 1" || lines.back() != "end") return false;
  if (lines[1] == "phase done") j->done = true;
  else if (lines[1] != "phase apply") return false;
  // The last line, "end", is left out of the loop.
  for (size_t i = 2; i + 1 < lines.size(); i++) {
    const std::string& l = lines[i];
    size_t sp = l.find(' ');
    if (sp == std::string::npos) return false;
    std::string word = l.substr(0, sp), rel = l.substr(sp + 1);
    if (!drelPatchPathAllowed(rel)) return false;
    if (word == "mkdir") j->dirs.push_back(rel);
    else if (word == "add") j->files.push_back({DP_ADD, rel});
    else if (word == "replace") j->files.push_back({DP_REPLACE, rel});
    else if (word == "delete") j->files.push_back({DP_DELETE, rel});
    else return false;
  }
  return true;
}

// The journal goes in whole or not at all: written beside, then renamed.
bool writeJournal(const std::string& dir, const Journal& j) {
  // The directory sync after the rename makes the new name durable before the caller goes on to
  // its next write.
  std::string text = journalText(j), fresh = join(dir, kJournalNew);
  if (!op(hostFsUnlink(fresh.c_str()))) return false;
  if (!op(hostFsCreate(fresh.c_str(), text.data(), text.size(), 0644))) return false;
  if (!op(hostFsRename(fresh.c_str(), join(dir, DP_JOURNAL).c_str()))) return false;
  return op(hostFsSyncDir(dir.c_str()));
}

bool exists(const std::string& path) {
  hostFsInfo info;
  // A failed stat counts as absent.
  return hostFsStat(path.c_str(), &info) && info.kind != HFS_NONE;
}

// The file at path is the old file the entry was made from.
bool isOldFile(const std::string& path, const drelPatchEntry& e, std::vector<uint8_t>* old) {
  // Reads at most DP_MAX_FILE bytes and requires both the size and the SHA-256 to match the entry.
  // The bytes are left in *old so that decode can use them as the reference for a delta.
  uint8_t hash[32];
  if (!hostFsReadAll(path.c_str(), DP_MAX_FILE, old)) return false;
  hostSha256(old->data(), old->size(), hash);
  return old->size() == e.oldSize && std::memcmp(hash, e.oldHash, 32) == 0;
}

bool syncParents(const std::string& dir, const Journal& j) {
  // The set holds the root, the parent of every journalled file and the parent of every made
  // directory, each only once. A parent at the top level comes out as "dir/", hence the trimming
  // below.
  std::set<std::string> parents{dir};
  for (const JournalFile& f : j.files) parents.insert(join(dir, parentOf(f.rel)));
  for (const std::string& d : j.dirs) parents.insert(join(dir, parentOf(d)));
  bool ok = true;
  for (std::string p : parents) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Every directory is attempted even after a failure, and ok keeps any failure.
    if (exists(p)) ok = op(hostFsSyncDir(p.c_str())) && ok;  // an undone directory is gone
  }
  return ok;
}

// Puts every old file back and removes what the application made.
bool rollBack(const std::string& dir, const Journal& j) {
  bool ok = true;
  // Goes through the files newest first. A replace or delete whose backup exists gets its backup
  // back, after removing whatever has been moved into its place. A replace or delete without a
  // backup never got as far as its rename, so its target is still the old file and is left alone.
  for (size_t i = j.files.size(); i-- > 0;) {
    const JournalFile& f = j.files[i];
    std::string target = join(dir, f.rel), old = target + kOldSuffix;
    if (f.op != DP_ADD && exists(old)) {
      if (exists(target)) ok = op(hostFsUnlink(target.c_str())) && ok;
      ok = op(hostFsRename(old.c_str(), target.c_str())) && ok;
    } else if (f.op == DP_ADD && exists(target)) {
      ok = op(hostFsUnlink(target.c_str())) && ok;  // an added file was absent before
    }
    // A staged file is removed whatever the op, since staging may have happened before the
    // interruption.
    if (exists(target + kNewSuffix)) ok = op(hostFsUnlink((target + kNewSuffix).c_str())) && ok;
  }
  // Directories are removed newest first, so children go before their parents. A directory that
  // still holds something makes hostFsRmdir fail, and ok then reports it.
  for (size_t i = j.dirs.size(); i-- > 0;) {
    std::string d = join(dir, j.dirs[i]);
    if (exists(d)) ok = op(hostFsRmdir(d.c_str())) && ok;
  }
  return ok;
}

// The new files are all in place: only the backups remain to go.
bool finish(const std::string& dir, const Journal& j) {
  // Both leftovers are dropped for each entry. For a delete, removing the backup is what finally
  // removes the file.
  bool ok = true;
  for (const JournalFile& f : j.files) {
    std::string target = join(dir, f.rel);
    if (exists(target + kOldSuffix)) ok = op(hostFsUnlink((target + kOldSuffix).c_str())) && ok;
    if (exists(target + kNewSuffix)) ok = op(hostFsUnlink((target + kNewSuffix).c_str())) && ok;
  }
  return ok;
}

// Finishes or undoes what the journal in dir describes; -1 when that fails.
int recoverJournal(const std::string& dir, const Reporter& rep, bool quiet) {
  // A leftover "update.journal.new" comes from a write cut short before its rename, so the journal
  // in force is the older one or none. It is removed before anything else.
  std::string fresh = join(dir, kJournalNew), journal = join(dir, DP_JOURNAL);
  if (exists(fresh) && !op(hostFsUnlink(fresh.c_str()))) return -1;
  if (!exists(journal)) return 0;
  std::vector<uint8_t> bytes;
  Journal j;
  // The journal is read with a limit of 1 << 26 bytes; a journal that cannot be read or parsed
  // stays on disk and the result is -1.
  if (!hostFsReadAll(journal.c_str(), 1 << 26, &bytes) || !parseJournal(bytes, &j)) {
    rep.message(true, EPT_UNDO_FAILED, "the journal cannot be read");
    return -1;
  }
  bool ok = j.done ? finish(dir, j) : rollBack(dir, j);
  // The journal is removed only after the work and the syncs succeed, so any failure leaves it for
  // the next attempt.
  ok = ok && syncParents(dir, j) && op(hostFsUnlink(journal.c_str())) && op(hostFsSyncDir(dir.c_str()));
  if (!ok) {
    rep.message(true, EPT_UNDO_FAILED);
    return -1;
  }
  // quiet suppresses only the EPT_UNDONE warning, not the failures above.
  if (!j.done && !quiet) rep.message(false, EPT_UNDONE);
  return 1;
}

// ---------------------------------------------------------------- planning

struct Planned {
  const drelPatchEntry* entry;
  // The path as it will be used on disk. Existing parts take the disk's spelling; new directories
  // take their first spelling, which madeDirs_ records.
  std::string rel;  // as spelled on disk, or as the patch spells what is new
};

// For example, "\"/opt/drel\" \"/tmp/p.rtp\"" gives dir "/opt/drel" and patch "/tmp/p.rtp". The
// paths need blanks between them and nothing but blanks after them. Empty quotes are refused, and
// there is no escape, so a path cannot hold a quote.
bool parseCommandLine(const char* cmd, std::string* dir, std::string* patch) {
  if (!cmd) return false;
  const char* p = cmd;
  auto quoted = [&p](std::string* out) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p++ != '"') return false;
    const char* end = std::strchr(p, '"');
    if (!end || end == p) return false;
    out->assign(p, end);
    p = end + 1;
    return true;
  };
  if (!quoted(dir)) return false;
  if (*p != ' ' && *p != '\t') return false;
  if (!quoted(patch)) return false;
  while (*p == ' ' || *p == '\t') p++;
  return *p == 0;
}

// Used for one run. madeDirs_ and journal_ fill up across the plan calls and are then written as
// the journal.
class Applier {
 public:
  Applier(std::string dir, const Reporter& rep) : dir_(std::move(dir)), rep_(rep) {}

  unsigned run(const std::string& patchPath);

 private:
  // refuse reports DRELPATCH_REFUSED, for problems with the patch itself; notHere reports
  // DRELPATCH_NOT_APPLIED, for problems with the installation.
  unsigned refuse(int code, const std::string& detail = "") {
    rep_.message(true, code, detail);
    return DRELPATCH_REFUSED;
  }
  unsigned notHere(int code, const std::string& detail = "") {
    rep_.message(true, code, detail);
    return DRELPATCH_NOT_APPLIED;
  }
  unsigned undo(int code, const std::string& detail = "");
  // 0 ok, else the result, reported
  unsigned plan(const drelPatchEntry& e, Planned* out);
  bool decode(const Planned& p, const uint8_t* payload, std::vector<uint8_t>* out, int* code);

  std::string dir_;
  const Reporter& rep_;
  std::map<std::string, std::string> madeDirs_;  // folded -> spelling, of directories to make
  Journal journal_;
};

// Reports the cause, then rolls back quietly from the journal on disk. The result is NOT_APPLIED
// even if that rollback fails; the rollback reports its own failure.
unsigned Applier::undo(int code, const std::string& detail) {
  rep_.message(true, code, detail);
  recoverJournal(dir_, rep_, true);
  return DRELPATCH_NOT_APPLIED;
}

// Resolves the entry's path part by part as the file layer does (the exact
// name, else the one that matches without case), refusing links on the way.
unsigned Applier::plan(const drelPatchEntry& e, Planned* out) {
  // For example, a patch path "Data/Music.ogg" with a directory "data" on disk gives rel
  // "data/Music.ogg". Among several names that match without case, the smallest in byte order is
  // taken, so the choice does not depend on the order of the listing.
  std::vector<std::string> parts = splitPath(e.path);
  std::string rel;
  bool missingDir = false;
  for (size_t i = 0; i < parts.size(); i++) {
    bool last = i + 1 == parts.size();
    std::string name = parts[i];
    std::string folded = fold(rel.empty() ? name : rel + "/" + name);
    // Once a directory is missing, deeper parts are not listed; only an add can get this far.
    if (!missingDir) {
      std::vector<std::string> names;
      if (!hostFsList(rel.empty() ? dir_.c_str() : join(dir_, rel).c_str(), &names))
        return refuse(EPT_DIRECTORY, rel);
      const std::string* found = nullptr;
      const std::string foldedName = fold(name);
      for (const std::string& n : names) {
        if (n == name) { found = &n; break; }
        if (fold(n) == foldedName && (!found || n < *found)) found = &n;
      }
      if (found) {
        name = *found;
        std::string full = join(dir_, rel.empty() ? name : rel + "/" + name);
        hostFsInfo info;
        if (!hostFsStat(full.c_str(), &info)) return refuse(EPT_DIRECTORY, e.path);
        if (info.kind == HFS_LINK || info.kind == HFS_OTHER) return refuse(EPT_LINK, e.path);
        if (!last && info.kind != HFS_DIR) return notHere(EPT_EXISTS, e.path);
        if (last && info.kind == HFS_DIR) return notHere(e.op == DP_ADD ? EPT_EXISTS : EPT_CHANGED, e.path);
        if (last && e.op == DP_ADD) return notHere(EPT_EXISTS, e.path);
      } else {
        if (e.op != DP_ADD) return notHere(EPT_MISSING, e.path);
        if (!last) missingDir = true;
      }
    }
    // Each new directory is recorded once per folded path. Entries "New/a" and "NEW/b" therefore
    // share one directory, spelled "New", and only "New" enters the journal.
    if (missingDir && !last) {
      auto it = madeDirs_.find(folded);
      if (it != madeDirs_.end()) {
        // Keeps only the last part of the recorded spelling, since rel already holds the parts
        // before it.
        name = it->second.substr(it->second.rfind('/') + 1);
      } else {
        std::string spelled = rel.empty() ? name : rel + "/" + name;
        madeDirs_[folded] = spelled;
        journal_.dirs.push_back(spelled);
      }
    }
    rel = rel.empty() ? name : rel + "/" + name;
  }
  std::string full = join(dir_, rel);
  // Leftovers are checked only when every directory on the path exists; under a directory still to
  // be made there can be none.
  if (!missingDir && (exists(full + kNewSuffix) || exists(full + kOldSuffix)))
    return notHere(EPT_EXISTS, rel + " (a file of an earlier update)");
  std::vector<uint8_t> old;
  // The old file is hashed here, before any write, so that a mismatch refuses the patch while the
  // disk is still untouched.
  if (e.op != DP_ADD && !isOldFile(full, e, &old)) return notHere(EPT_CHANGED, rel);
  out->entry = &e;
  out->rel = rel;
  return 0;
}

// The output is sized to newSize up front, and zstd must fill exactly that buffer. DP_DELTA
// decompresses with the old file's bytes as its reference. drelPatchParse has already ensured that
// a stored payload is exactly newSize bytes. Whatever the kind, the result counts only if its
// SHA-256 equals newHash.
bool Applier::decode(const Planned& p, const uint8_t* payload, std::vector<uint8_t>* out, int* code) {
  const drelPatchEntry& e = *p.entry;
  *code = EPT_DECODE;
  out->resize(e.newSize);
  bool ok = false;
  if (e.kind == DP_STORED) {
    if (e.newSize) std::memcpy(out->data(), payload, e.newSize);
    ok = true;
  } else if (e.kind == DP_ZSTD) {
    ok = hostZstdDecompress(payload, e.payloadLength, nullptr, 0, out->data(), out->size());
  } else if (e.kind == DP_DELTA) {
    std::vector<uint8_t> old;
    // read again: the file was checked before the journal, and may not change since
    if (!isOldFile(join(dir_, p.rel), e, &old)) {
      *code = EPT_CHANGED;
      return false;
    }
    ok = hostZstdDecompress(payload, e.payloadLength, old.data(), old.size(), out->data(), out->size());
  }
  if (!ok) return false;
  uint8_t hash[32];
  hostSha256(out->data(), out->size(), hash);
  return std::memcmp(hash, e.newHash, 32) == 0;
}

unsigned Applier::run(const std::string& patchPath) {
  hostFsInfo info;
  if (!hostFsStat(dir_.c_str(), &info) || info.kind != HFS_DIR) return refuse(EPT_DIRECTORY, dir_);
  // Recovery comes first, so that leftovers of an interrupted run neither block planning nor mix
  // with this run.
  if (recoverJournal(dir_, rep_, false) < 0) return DRELPATCH_NOT_APPLIED;

  std::vector<uint8_t> bytes;
  if (!hostFsReadAll(patchPath.c_str(), DP_MAX_PATCH, &bytes)) return refuse(EPT_READ, patchPath);
  if (bytes.size() < DP_HEADER_SIZE + DP_SIG_SIZE) return refuse(EPT_FORMAT);
  // The signature covers every byte except the final 64, and it is checked before parsing, so
  // drelPatchParse only sees signed bytes.
  size_t signedSize = bytes.size() - DP_SIG_SIZE;
  if (!hostEd25519Verify(gSettings.publicKey, bytes.data(), signedSize, bytes.data() + signedSize))
    return refuse(EPT_SIGNATURE);
  drelPatchInfo patch;
  int code;
  if (!drelPatchParse(bytes.data(), bytes.size(), &patch, &code)) return refuse(code);
  if (gSettings.checkVersion && (patch.fromMajor != gSettings.major || patch.fromMinor != gSettings.minor))
    return notHere(EPT_VERSION);

  // Every entry is planned before anything is written, so a refusal here leaves the installation
  // as it was.
  std::vector<Planned> plans(patch.entries.size());
  for (size_t i = 0; i < plans.size(); i++)
    if (unsigned r = plan(patch.entries[i], &plans[i])) return r;
  // The journal lists files in patch order, which rollBack walks backwards.
  for (const Planned& p : plans) journal_.files.push_back({p.entry->op, p.rel});

  // Callback id 6 carries the number of entries.
  rep_.value(6, plans.size());
  if (!writeJournal(dir_, journal_)) return undo(EPT_JOURNAL);

  // Stage every new file beside its target, synced and checked.
  size_t madeDirs = 0;
  for (const Planned& p : plans) {
    const drelPatchEntry& e = *p.entry;
    rep_.call(7, const_cast<char*>(p.rel.c_str()));
    if (e.op != DP_DELETE) {
      // Directories are made when the first entry under them comes up. With entries "new/a" and
      // "new/sub/b", the journal holds "new" and then "new/sub". The first entry makes "new" and
      // stops, because "new/a" does not start with "new/sub/". The second entry makes "new/sub".
      for (; madeDirs < journal_.dirs.size() && p.rel.rfind(journal_.dirs[madeDirs] + "/", 0) == 0; madeDirs++)
        if (!op(hostFsMkdir(join(dir_, journal_.dirs[madeDirs]).c_str())))
          return undo(EPT_WRITE, journal_.dirs[madeDirs]);
      std::vector<uint8_t> fresh;
      if (!decode(p, bytes.data() + patch.payloadStart + e.payloadOffset, &fresh, &code)) return undo(code, p.rel);
      std::string staged = join(dir_, p.rel) + kNewSuffix;
      if (!op(hostFsCreate(staged.c_str(), fresh.data(), fresh.size(), e.mode))) return undo(EPT_WRITE, p.rel);
    }
    // Each entry reports 0x8000, a full bar, once it is staged, and deletes report it as well.
    rep_.value(5, 0x8000);
    rep_.call(8, nullptr);
  }
  // The staged files are made durable before any old file is moved aside.
  if (!syncParents(dir_, journal_)) return undo(EPT_WRITE);

  // Old files aside, new ones in; the journal undoes any part of it.
  for (const Planned& p : plans) {
    // A delete is only moved aside here; finish removes the backup. An add has no old file to
    // move.
    std::string target = join(dir_, p.rel);
    if (p.entry->op != DP_ADD && !op(hostFsRename(target.c_str(), (target + kOldSuffix).c_str())))
      return undo(EPT_REPLACE, p.rel);
    if (p.entry->op != DP_DELETE && !op(hostFsRename((target + kNewSuffix).c_str(), target.c_str())))
      return undo(EPT_REPLACE, p.rel);
  }
  if (!syncParents(dir_, journal_)) return undo(EPT_REPLACE);

  // From here the new tree stands: a crash finishes instead of undoing.
  journal_.done = true;
  if (!writeJournal(dir_, journal_)) return undo(EPT_JOURNAL);
  recoverJournal(dir_, rep_, true);  // should dropping a backup fail, the next start finishes it
  return DRELPATCH_APPLIED;
}

}  // namespace

// A null pointer restores value-initialized settings with the built-in key, so there is no version
// check.
void drelPatchConfigure(const drelPatchSettings* settings) {
  if (settings) {
    gSettings = *settings;
  } else {
    gSettings = drelPatchSettings{};
    std::memcpy(gSettings.publicKey, kBuiltInKey, 32);
  }
}

void drelPatchGetSettings(drelPatchSettings* out) {
  if (out) *out = gSettings;
}

// A null hook turns the calls off; either way, numbering starts again from 1.
void drelPatchSetOperationHook(void (*hook)(int n)) {
  gOperationHook = hook;
  gOperations = 0;
}

bool drelPatchPathAllowed(const std::string& path) {
  // A leading "/" gives an empty first part, so absolute paths are refused along with "." and
  // "..". Backslashes and control bytes are refused in every part.
  if (path.empty() || path.size() > DP_MAX_PATH) return false;
  std::vector<std::string> parts = splitPath(path);
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") return false;
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f || c == '\\') return false;
    if (endsWithFolded(part, kNewSuffix) || endsWithFolded(part, kOldSuffix)) return false;
  }
  // The journal's names are refused only at the top level, since only the journals in the
  // installation directory itself are read.
  std::string first = fold(parts[0]);
  return !(parts.size() == 1 && (first == DP_JOURNAL || first == kJournalNew));
}

// *ept stays EPT_FORMAT except for the path rules, which set EPT_PATH. info->entries is cleared at
// the start, so a failed parse may leave part of the table in it.
int drelPatchParse(const uint8_t* data, size_t size, drelPatchInfo* info, int* ept) {
  *ept = EPT_FORMAT;
  info->entries.clear();
  if (size < DP_HEADER_SIZE + DP_SIG_SIZE || std::memcmp(data, "DRELPTCH", 8) != 0 || rd32(data + 8) != 1)
    return 0;
  info->fromMajor = rd32(data + 12);
  info->fromMinor = rd32(data + 16);
  info->toMajor = rd32(data + 20);
  info->toMinor = rd32(data + 24);
  for (uint32_t v : {info->fromMajor, info->fromMinor, info->toMajor, info->toMinor})
    if (v > DP_MAX_VERSION) return 0;
  uint32_t count = rd32(data + 28), tableSize = rd32(data + 32);
  uint64_t payloadSize = rd64(data + 36);
  uint64_t rest = size - DP_HEADER_SIZE - DP_SIG_SIZE;
  // The sizes must cover the file exactly. For a 1000-byte file, rest is 1000 - 44 - 64 = 892;
  // with a table of 200 bytes, the payload size must be 692.
  if (count > DP_MAX_ENTRIES || tableSize > rest || payloadSize != rest - tableSize) return 0;
  size_t pos = DP_HEADER_SIZE, end = DP_HEADER_SIZE + tableSize;
  info->payloadStart = end;
  info->entries.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    // pos never passes end, so end - pos cannot wrap around.
    if (end - pos < DP_ENTRY_SIZE) return 0;
    const uint8_t* p = data + pos;
    drelPatchEntry e;
    e.op = p[0];
    e.kind = p[1];
    uint16_t pathLen = rd16(p + 2);
    e.mode = rd32(p + 4);
    e.oldSize = rd64(p + 8);
    std::memcpy(e.oldHash, p + 16, 32);
    e.newSize = rd64(p + 48);
    std::memcpy(e.newHash, p + 56, 32);
    e.payloadOffset = rd64(p + 88);
    e.payloadLength = rd64(p + 96);
    pos += DP_ENTRY_SIZE;
    if (pathLen == 0 || pathLen > DP_MAX_PATH || end - pos < pathLen) return 0;
    e.path.assign(reinterpret_cast<const char*>(data + pos), pathLen);
    pos += pathLen;
    if (e.oldSize > DP_MAX_FILE || e.newSize > DP_MAX_FILE || e.mode > 0777) return 0;
    // Written as a subtraction so that offset plus length cannot overflow.
    if (e.payloadOffset > payloadSize || e.payloadLength > payloadSize - e.payloadOffset) return 0;
    switch (e.op) {
      case DP_ADD:
        if (e.oldSize != 0 || (e.kind != DP_STORED && e.kind != DP_ZSTD)) return 0;
        break;
      case DP_REPLACE:
        if (e.kind != DP_STORED && e.kind != DP_ZSTD && e.kind != DP_DELTA) return 0;
        break;
      case DP_DELETE:
        if (e.kind != DP_NONE || e.newSize != 0 || e.payloadLength != 0 || e.payloadOffset != 0 || e.mode != 0)
          return 0;
        break;
      default:
        return 0;
    }
    if (e.kind == DP_STORED && e.payloadLength != e.newSize) return 0;
    if ((e.kind == DP_ZSTD || e.kind == DP_DELTA) && e.payloadLength == 0) return 0;
    if (!drelPatchPathAllowed(e.path)) {
      *ept = EPT_PATH;
      return 0;
    }
    info->entries.push_back(std::move(e));
  }
  // The table must be used up exactly; spare bytes refuse the patch.
  if (pos != end) return 0;
  // No path twice (without case), and none inside another entry's file.
  std::set<std::string> files;
  for (const drelPatchEntry& e : info->entries)
    if (!files.insert(fold(e.path)).second) {
      *ept = EPT_PATH;
      return 0;
    }
  // A path under another entry's file is refused: "a" together with "a/b" fails, whatever the
  // case.
  for (const drelPatchEntry& e : info->entries) {
    std::string folded = fold(e.path);
    for (size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1))
      if (files.count(folded.substr(0, slash))) {
        *ept = EPT_PATH;
        return 0;
      }
  }
  return 1;
}

unsigned drelPatchApply32(const char* cmdline, drelPatchCallback callback, int wait) {
  (void)wait;
  Reporter rep{callback};
  std::string dir, patch;
  if (!parseCommandLine(cmdline, &dir, &patch)) {
    rep.message(true, EPT_COMMAND_LINE);
    return DRELPATCH_REFUSED;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  try {
    return Applier(dir, rep).run(patch);
  } catch (const std::exception& e) {  // out of memory, in the end
    // The exception is reported as EPT_READ, and a journal the failed run may have left is then
    // rolled back.
    rep.message(true, EPT_READ, e.what());
    recoverJournal(dir, rep, true);
    return DRELPATCH_NOT_APPLIED;
  }
}

int drelPatchRecover(const char* dir, drelPatchCallback callback) {
  // A null dir is treated as an empty string. Unlike the quiet recovery inside an application,
  // this one reports an undone update as a warning.
  std::string d = dir ? dir : "";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return recoverJournal(d, Reporter{callback}, false);
}

int drelPatchJournalPresent(const char* dir) {
  // The result is 1 when the journal file exists and 0 when it does not or dir is null.
  return dir && exists(join(dir, DP_JOURNAL));
}
