// Inside the music sequencer: the song table shared by the song-list reader
// and the player.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum { MUSIC_NO_JUMP = 0xFF, MUSIC_MAX_SECTIONS = 255, MUSIC_NAME_LEN = 7 };

typedef std::array<char, MUSIC_NAME_LEN + 1> musicName;

struct musicSong {
  musicName name;
  std::string listFile;
  // sections x songs: jumps[k * songs + s] is the section of song s that
  // follows section k of this song when s is requested, MUSIC_NO_JUMP none.
  std::vector<uint8_t> jumps;
  std::vector<musicName> tags;  // empty names: no tag
  std::vector<musicName> sections;
  int32_t sectionCount;
};

// The songs as the lists were read, plus one empty record after the last
// (index musicSongTotal()).
const musicSong &musicSongAt(int song);
int musicSongTotal(void);
void musicClearSongs(void);

void musicLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reads the song lists into the song table; logs what it cannot use.
void musicReadSongLists(const char *const *files, int count);
