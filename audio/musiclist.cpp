// The ".mus" song-list reader: two passes over the files, the first for the
// songs' names and sections, the second for the jump lists, which may name
// any song.
#include "audio/acmfile.h"
#include "audio/musicint.h"
#include "host/hstr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

enum { MUSIC_LINE = 255 };  // fgets keeps at most 254 characters

// The songs as read, plus the empty record after the last.
static std::vector<musicSong> songTable;
static int songCount;

const musicSong &musicSongAt(int song) { return songTable[song]; }
int musicSongTotal(void) { return songCount; }
void musicClearSongs(void) {
  songTable.clear();
  songCount = 0;
}

static musicName musicMakeName(const std::string &word) {
  musicName n{};
  strncpy(n.data(), word.c_str(), MUSIC_NAME_LEN);
  return n;
}

// Names become parts of file paths: no separators, no way up.
static bool musicSafeName(const char *name) {
  return !strpbrk(name, "/\\:") && !strstr(name, "..");
}

// The next line that is not a comment, without its line end and leading
// white space; false at the end of the file.
static bool musicNextLine(FILE *f, std::string *line) {
  char buf[MUSIC_LINE];
  while (acmGetStreamFunctions()->fgets(buf, sizeof buf, f)) {
    size_t n = strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    const char *p = buf;
    while (isspace((unsigned char)*p)) p++;
    if (*p == '#') continue;
    *line = p;
    return true;
  }
  return false;
}

// Words separated by runs of blanks (a tab is part of a word).
static std::vector<std::string> musicWords(const std::string &line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

static int musicFindSong(const std::string &word) {
  musicName n = musicMakeName(word);
  for (int s = 0; s < songCount; s++)
    if (hostCaseCompare(songTable[s].name.data(), n.data()) == 0) return s;
  return -1;
}

static int musicFindSection(const musicSong &song, const std::string &word) {
  musicName n = musicMakeName(word);
  for (int k = 0; k < song.sectionCount; k++)
    if (hostCaseCompare(song.sections[k].data(), n.data()) == 0) return k;
  return -1;
}

static bool musicIsKeyword(const char *word, const char *keyword) {
  return hostCaseCompare(word, keyword) == 0;
}

// Pass one: name, section count and section names; false when the song
// cannot be used (the reason is logged).
static bool musicReadSections(FILE *f, musicSong *song) {
  std::string line;
  if (!musicNextLine(f, &line)) {
    musicLog("Not enough info in jumpList %s\n", song->listFile.c_str());
    return false;
  }
  song->name = musicMakeName(line);
  if (!musicSafeName(song->name.data())) {
    musicLog("music: bad song name '%s' in jumpList %s\n", song->name.data(), song->listFile.c_str());
    return false;
  }
  if (!musicNextLine(f, &line)) {
    musicLog("Not enough info in jumpList %s\n", song->listFile.c_str());
    return false;
  }
  long count = strtol(line.c_str(), nullptr, 10);
  if (count < 0 || count > MUSIC_MAX_SECTIONS) {
    musicLog("music: jumpList %s has %ld sections, at most %d can be played\n", song->listFile.c_str(),
             count, MUSIC_MAX_SECTIONS);
    return false;
  }
  song->sectionCount = (int32_t)count;
  song->sections.assign((size_t)count, musicName{});
  song->tags.assign((size_t)count, musicName{});
  for (long k = 0; k < count; k++) {
    std::vector<std::string> words;
    if (!musicNextLine(f, &line) || (words = musicWords(line)).empty()) {
      musicLog("Not enough info in jumpList %s\n", song->listFile.c_str());
      return false;
    }
    song->sections[k] = musicMakeName(words[0]);
    if (!musicSafeName(song->sections[k].data())) {
      musicLog("music: bad section name '%s' in jumpList %s\n", song->sections[k].data(),
               song->listFile.c_str());
      return false;
    }
  }
  return true;
}

// Applies the word pairs of section k of song i.
static void musicReadPairs(int i, int k, const std::vector<std::string> &words) {
  musicSong &song = songTable[i];
  uint8_t &own = song.jumps[k * songCount + i];
  for (size_t w = 1; w + 1 < words.size(); w += 2) {  // an odd last word is ignored
    const std::string &first = words[w], &second = words[w + 1];
    if (first[0] == '@') {
      if (!musicIsKeyword(first.c_str() + 1, "tag")) continue;
      musicName tag = musicMakeName(second);
      if (!musicSafeName(tag.data())) {
        musicLog("music: bad tag name '%s' in jumpList %s\n", tag.data(), song.listFile.c_str());
        continue;
      }
      song.tags[k] = tag;
      if (musicIsKeyword(tag.data(), "end")) own = MUSIC_NO_JUMP;
      continue;
    }
    int target = musicFindSong(first);
    if (target < 0) {
      musicLog("Couldn't find list '%s'\n", first.c_str());
      continue;
    }
    int section = MUSIC_NO_JUMP;
    if (!musicIsKeyword(second.c_str(), "none") && !musicIsKeyword(second.c_str(), "end")) {
      section = musicFindSection(songTable[target], second);
      if (section < 0) {
        musicLog("Warning, didn't find section %s in song %s\n", second.c_str(),
                 songTable[target].name.data());
        section = MUSIC_NO_JUMP;
      }
    }
    song.jumps[k * songCount + target] = (uint8_t)section;
    if (section == MUSIC_NO_JUMP) musicLog("current song %s\n", song.name.data());
  }
}

// Pass two: the jump matrix of song i.
static void musicReadJumps(int i) {
  musicSong &song = songTable[i];
  FILE *f = acmGetStreamFunctions()->fopen(song.listFile.c_str(), "r");
  if (!f) {
    musicLog("musicLoadSongs: couldn't load jump list %s\n", song.listFile.c_str());
    return;
  }
  std::string line;
  if (musicNextLine(f, &line) && musicNextLine(f, &line) && song.sectionCount > 0) {
    song.jumps.assign((size_t)song.sectionCount * songCount, MUSIC_NO_JUMP);
    for (int k = 0; k < song.sectionCount; k++) {
      if (!musicNextLine(f, &line)) {
        musicLog("Not enough info in jumpList %s\n", song.listFile.c_str());
        break;
      }
      song.jumps[k * songCount + i] = (uint8_t)(k + 1 < song.sectionCount ? k + 1 : 0);
      musicReadPairs(i, k, musicWords(line));
    }
  }
  acmGetStreamFunctions()->fclose(f);
}

void musicReadSongLists(const char *const *files, int count) {
  songTable.assign((size_t)count + 1, musicSong{});
  songCount = count;
  for (int i = 0; i < count; i++) {
    musicSong &song = songTable[i];
    song.listFile = files[i] ? files[i] : "";
    FILE *f = acmGetStreamFunctions()->fopen(song.listFile.c_str(), "r");
    if (!f) {
      musicLog("musicLoadSongs: couldn't load jump list %s\n", song.listFile.c_str());
      continue;
    }
    bool ok = musicReadSections(f, &song);
    acmGetStreamFunctions()->fclose(f);
    if (!ok) {  // a song that cannot be read whole has no sections
      song.sectionCount = 0;
      song.sections.clear();
      song.tags.clear();
    }
  }
  for (int i = 0; i < count; i++)
    if (songTable[i].sectionCount > 0) musicReadJumps(i);
}
