// The music sequencer. A song is a list of sections, each a compressed-audio
// file "<dir><song>/<song><section>.<ext>", read from a ".mus" song-list
// file with its jump lists and tags. One streamed sound plays the music: its
// reads walk from section to section, so the work happens inside the sound
// service of each frame.
//
// Song list: line 1 the song's name, line 2 the number of sections, then a
// line per section: its name, then word pairs "song section" (where to go
// at the end of this section when that song is requested; "none" or "end"
// for nowhere) and "@tag name" (a file played once at the end of the
// section when no jump applies; "end" ends the song, "none" starts it over).
// Lines starting with "#" are comments. Names keep 7 characters.
#pragma once

#include "audio/acmfile.h"

enum {
  MUSIC_OK = 0,
  MUSIC_ERR_NOT_INITIALIZED = 1,
  MUSIC_ERR_NO_SONGS = 2,
  MUSIC_ERR_NOT_PLAYING = 3,
  MUSIC_ERR_CANNOT_PLAY = 5,  // bad index, disabled, no stream, or the section file is missing
};

typedef void (*musicLogFn)(const char *text);

int musicInit(acmCompressionHook hook);  // also starts the file layer
void musicShutdown();
void musicSetDirectory(const char *dir, const char *ext);
int musicLoadSongs(const char *const *files, int count);
int musicPlay(int song);  // from its first section
int musicPlaySection(int song, int section);
int musicStop();
int musicSetVolume(int volume);  // 0..32767
void musicEnable(int flag);      // disabling stops the music
void musicSetLogHook(musicLogFn hook);
void musicUpdate();
