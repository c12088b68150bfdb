#include "zent/ztfile.h"

#include <cstdio>
#include <cstring>

#include "host/hfile.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"

namespace {

// In look-up order. Without the scripts or the base content the game has
// nothing to show, so a missing or unreadable copy of either is reported.
const struct {
  const char* name;
  bool needed;
} kArchives[ZT_ARCHIVES] = {
    {"local.zip", false}, {"scripts.zip", true}, {"sounds.zip", false}, {"base.zip", true}};
ztZipArchive* archives[ZT_ARCHIVES];

constexpr size_t kPathMax = 256;

// directory + name + ext; false when it does not fit.
bool joinPath(char out[kPathMax], const char* dir, const char* name, const char* ext) {
  return snprintf(out, kPathMax, "%s%s%s", dir, name, ext) < static_cast<int>(kPathMax);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const char* ztSearchDir(int i) {
  static const char* const kFixed[ZT_SEARCH_DIRS] = {"save\\", "scripts\\", "override\\", nullptr, "data\\"};
  if (i < 0 || i >= ZT_SEARCH_DIRS) return nullptr;
  return i == 3 ? ztGetLanguageDir() : kFixed[i];
}

// The first copy that opens is kept even when none of its entries can be
// used; the player is told of each needed archive that gave nothing, in
// one message, and the game starts all the same.
void ztOpenArchives(void) {
  char problems[1024] = "";
  for (int a = 0; a < ZT_ARCHIVES; a++) {
    if (archives[a]) continue;
    char path[kPathMax] = "";
    for (int d = 0; d < ZT_SEARCH_DIRS && !archives[a]; d++) {
      if (joinPath(path, ztSearchDir(d), kArchives[a].name, "")) archives[a] = ztZipOpen(path);
    }
    if (!kArchives[a].needed || (archives[a] && archives[a]->count > 0)) continue;
    size_t used = strlen(problems);
    const char* sep = used ? "\n" : "";
    if (archives[a])
      snprintf(problems + used, sizeof problems - used, "%sCannot Read Archive '%s' (damaged or empty)", sep, path);
    else
      snprintf(problems + used, sizeof problems - used, "%sCannot Open Archive '%s'", sep, kArchives[a].name);
  }
  if (problems[0]) ztUserMessage("%s", problems);
}

void ztCloseArchives(void) {
  ztIoWait();  // a read still in flight may be extracting from one of them
  for (ztZipArchive*& zip : archives) {
    ztZipClose(zip);
    zip = nullptr;
  }
}

ztZipArchive* ztGetArchive(int i) { return i >= 0 && i < ZT_ARCHIVES ? archives[i] : nullptr; }

int ztIsSafeResourceName(const char* name) {
  if (!name || !name[0] || isSeparator(name[0]) || std::strchr(name, ':')) return 0;
  for (const char* p = name; *p; p++) {
    bool partStart = p == name || isSeparator(p[-1]);
    if (partStart && p[0] == '.' && p[1] == '.' && (p[2] == 0 || isSeparator(p[2]))) return 0;
  }
  return 1;
}

FILE* ztOpenLooseFile(const char* name, const char* ext) {
  if (!ztIsSafeResourceName(name)) return nullptr;
  char path[kPathMax];
  for (int d = 0; d < ZT_SEARCH_DIRS; d++) {
    if (!joinPath(path, ztSearchDir(d), name, ext)) continue;
    if (FILE* f = hostFileOpen(path, "rb")) return f;
  }
  return nullptr;
}

ztZipArchive* ztFindArchiveEntry(const char* name, const char* ext, int* index) {
  char full[kPathMax];
  *index = -1;
  if (!joinPath(full, "", name, ext)) return nullptr;
  for (ztZipArchive* zip : archives) {
    int i = ztZipFind(zip, full);
    if (i >= 0) {
      *index = i;
      return zip;
    }
  }
  return nullptr;
}

int ztResourceExists(const char* name, const char* ext) {
  if (FILE* f = ztOpenLooseFile(name, ext)) {
    fclose(f);
    return 1;
  }
  int index;
  return ztFindArchiveEntry(name, ext, &index) != nullptr;
}
