// The music player: one stream whose reads walk the sections of the
// current song by their jump lists and tags.
#include "audio/music.h"

#include "audio/musicint.h"
#include "audio/sound.h"
#include "host/hstr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

enum {
  MUSIC_DUMMY_HANDLE = 0x18181818,
  MUSIC_MAX_VOLUME = 32767,
  MUSIC_DIR_MAX = 255,
  MUSIC_EXT_MAX = 15,
  MUSIC_PATH = 256,
  MUSIC_LOG = 512,
  // Files in a row that give no bytes before a read gives up on them: more
  // than a song's sections and tags, so only a cycle of empty files hits it.
  MUSIC_MAX_EMPTY = 2 * 255 + 2,
};


// State shared by the API and the stream's callbacks. musicCurrentSong is -1 while nothing plays
// and musicSongTotal() once a song has ended; musicRequestedSong is the song whose jump entries
// are looked up as sections end.
static struct {
  bool musicInitialised, musicEnabled;
  soundStream *musicStream;
  int musicFile = -1;        // the open section or tag file
  int musicCurrentSong = -1;
  int musicRequestedSong;
  int musicSection;          // -1 while a tag file plays
  uint16_t musicVolume = MUSIC_MAX_VOLUME;
  char musicDir[MUSIC_DIR_MAX + 1];
  char musicExt[MUSIC_EXT_MAX + 1] = "acm";
  char musicPath[MUSIC_PATH];
  musicLogFn musicLogHook;
} mu;

// Does nothing without a hook; longer text is cut to 511 characters.
void musicLog(const char *format, ...) {
  if (!mu.musicLogHook) return;
  char text[MUSIC_LOG];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  mu.musicLogHook(text);
}

// Returns false for -1 and for the past-the-end index set by musicEndSong, which is how a stream
// read learns that nothing is left to play.
static bool musicHasJumps(int song) {
  return song >= 0 && song < musicSongTotal() && !musicSongAt(song).jumps.empty();
}

static void musicCloseFile() {
  if (mu.musicFile >= 0) acmFileClose(mu.musicFile);
  mu.musicFile = -1;
}

// Opens the file of a section, or of a tag when one is given.
static bool musicOpenFile(int song, int section, const char *tag) {
  const char *name = musicSongAt(song).name.data();
  const char *part = tag ? tag : musicSongAt(song).sections[section].data();
  // For example, dir "music/", song "alpha", section "b" and ext "acm" give
  // "music/alpha/alphab.acm"; a tag takes the section's place. song and section must be valid
  // indexes.
  int n = snprintf(mu.musicPath, sizeof mu.musicPath, "%s%s/%s%s.%s", mu.musicDir, name, name, part, mu.musicExt);
  if (n < 0 || n >= (int)sizeof mu.musicPath) {
    musicLog("music: path of %s%s too long\n", name, part);
    return false;
  }
  if (tag) musicLog("Opening tag %s\n", mu.musicPath);
  // 0x8000 opens the file for binary reading. On failure musicFile stays -1, which the stream read
  // treats as a file still to open.
  mu.musicFile = acmFileOpen(mu.musicPath, 0x8000);
  if (mu.musicFile < 0) {
    musicLog("Couldn't find file %s\n", mu.musicPath);
    return false;
  }
  return true;
}

enum musicNext { MUSIC_NEXT_OPENED, MUSIC_NEXT_MISSING, MUSIC_NEXT_END };

static musicNext musicEndSong() {
  musicLog("Ending song\n");
  mu.musicCurrentSong = musicSongTotal();  // the empty record: the stream runs dry
  mu.musicSection = -1;
  return MUSIC_NEXT_END;
}

// At the end of a section or tag file: chooses and opens what follows.
static musicNext musicAdvance() {
  // jumps is indexed by section x song count + target song, and a song without jump lists ends
  // with its section. The choice goes in this order: the section's jump into the requested song;
  // with an empty tag, the current song's own jump; tag "none" starts the requested song; "end"
  // ends it; and any other tag names a file of the current song, after which musicSection -1 makes
  // the next advance start the requested song at section 0.
  if (mu.musicSection != -1) {
    if (!musicHasJumps(mu.musicCurrentSong)) return musicEndSong();
    const musicSong &song = musicSongAt(mu.musicCurrentSong);
    int entry = song.jumps[mu.musicSection * musicSongTotal() + mu.musicRequestedSong];
    const char *tag = song.tags[mu.musicSection].data();
    if (entry != MUSIC_NO_JUMP) {
      mu.musicCurrentSong = mu.musicRequestedSong;
      mu.musicSection = entry;
    } else if (!tag[0]) {
      int own = song.jumps[mu.musicSection * musicSongTotal() + mu.musicCurrentSong];
      if (own == MUSIC_NO_JUMP) return musicEndSong();
      mu.musicSection = own;
    } else if (hostCaseCompare(tag, "none") == 0) {
      mu.musicCurrentSong = mu.musicRequestedSong;
      mu.musicSection = 0;
    } else if (hostCaseCompare(tag, "end") == 0) {
      return musicEndSong();
    } else {
      bool opened = musicOpenFile(mu.musicCurrentSong, 0, tag);
      mu.musicSection = -1;
      mu.musicCurrentSong = mu.musicRequestedSong;
      return opened ? MUSIC_NEXT_OPENED : MUSIC_NEXT_MISSING;
    }
  } else {
    mu.musicCurrentSong = mu.musicRequestedSong;
    mu.musicSection = 0;
  }
  // A song or section index out of range ends the song instead of opening a file.
  if (mu.musicCurrentSong < 0 || mu.musicCurrentSong >= musicSongTotal() ||
      mu.musicSection >= musicSongAt(mu.musicCurrentSong).sectionCount)
    return musicEndSong();
  return musicOpenFile(mu.musicCurrentSong, mu.musicSection, nullptr) ? MUSIC_NEXT_OPENED : MUSIC_NEXT_MISSING;
}

// The stream's read: the current file, then whatever follows it.
static int musicStreamRead(int, void *buf, unsigned n) {
  unsigned char *out = (unsigned char *)buf;
  // With no file open, a read returns 0 when nothing plays, the song ended or the song has no
  // jumps, and the stream runs dry. Otherwise the last open failed and is tried again, and a
  // second failure returns n bytes of silence so the stream keeps going.
  if (mu.musicFile < 0) {
    if (!musicHasJumps(mu.musicCurrentSong)) return 0;
    if (mu.musicSection == -1) {  // the tag file was missing: go on with the song
      mu.musicCurrentSong = mu.musicRequestedSong;
      mu.musicSection = 0;
    }
    if (mu.musicSection >= musicSongAt(mu.musicCurrentSong).sectionCount ||
        !musicOpenFile(mu.musicCurrentSong, mu.musicSection, nullptr)) {
      memset(out, 0, n);
      return (int)n;
    }
  }
  unsigned got = 0;
  // Fills the buffer across file ends: each short read closes the file and advances. empty counts
  // files in a row that gave no bytes; past MUSIC_MAX_EMPTY the loop acts as if a file were
  // missing.
  for (int empty = 0;;) {
    int r = std::max(0, acmFileRead(mu.musicFile, out + got, n - got));
    got += (unsigned)r;
    if (got == n) return (int)n;
    musicCloseFile();
    empty = r > 0 ? 0 : empty + 1;
    musicNext next = empty > MUSIC_MAX_EMPTY ? MUSIC_NEXT_MISSING : musicAdvance();
    // When the song ends, the bytes gathered so far are returned, possibly 0. When a file is
    // missing, the rest is silence and musicFile stays -1, so the next read retries the same
    // section.
    if (next == MUSIC_NEXT_END) return (int)got;
    if (next == MUSIC_NEXT_MISSING) {
      memset(out + got, 0, n - got);
      return (int)n;
    }
  }
}

// Any name gets the same fixed handle, which the other callbacks ignore; write, seek and tell only
// log.
static int musicStreamOpen(const char *, int) { return MUSIC_DUMMY_HANDLE; }
static int musicStreamClose(int) { return 0; }
static int musicStreamWrite(int, const void *, unsigned) {
  musicLog("music: Sound write called\n");
  return 0;
}
static long musicStreamSeek(int, long, int) {
  musicLog("music: Sound seek called\n");
  return 0;
}
static long musicStreamTell(int) {
  musicLog("music: Sound tell called\n");
  return 0;
}
// Reports the largest positive 32-bit value, since the walk through sections has no length of its
// own.
static long musicStreamLength(int) { return 0x7FFFFFFF; }

// Only the finished event is handled. Clearing musicStream makes the next musicPlaySection build a
// new stream.
static void musicStreamEvent(soundStream *, unsigned event, void *) {
  if (event != SOUND_EVENT_FINISHED) return;
  mu.musicStream = nullptr;
  mu.musicCurrentSong = -1;
  musicCloseFile();
}

// The first play: a stereo 16-bit stream of 8 blocks of 32768 bytes that
// is destroyed when its source runs dry.
static int musicStartStream() {
  soundStream *s = soundCreate(SOUND_STREAM | SOUND_AUTODESTROY | SOUND_END_WHEN_DRY,
                               SOUND_FMT_16BIT | SOUND_FMT_VOLUME);
  if (!s) {
    musicCloseFile();
    return MUSIC_ERR_CANNOT_PLAY;
  }
  soundSetFormat(s, 3);
  soundSetBlocks(s, 8, 32768);
  soundSetIoCallbacks(s, musicStreamOpen, musicStreamClose, musicStreamRead, musicStreamWrite,
                      musicStreamSeek, musicStreamTell, musicStreamLength);
  soundSetEventCallback(s, musicStreamEvent, nullptr);
  mu.musicStream = s;
  int r = soundOpen(s, "empty");
  if (r == SOUND_OK) {
    soundSetVolume(s, mu.musicVolume);
    r = soundPlay(s);
  }
  if (r != SOUND_OK) {
    musicLog("%s\n", soundErrorText(r));
    soundDestroy(s);  // its event clears the stream and closes the file
    return MUSIC_ERR_CANNOT_PLAY;
  }
  return MUSIC_OK;
}

// Also makes the file layer the default I/O of streamed sounds; musicCurrentSong -1 means nothing
// plays.
int musicInit(acmCompressionHook hook) {
  acmFileInit(hook);
  mu.musicInitialised = true;
  mu.musicEnabled = true;
  mu.musicCurrentSong = -1;
  return MUSIC_OK;
}

void musicShutdown() {
  if (!mu.musicInitialised) return;
  // The stream is destroyed first, then the file it reads, the song lists and the handle table.
  if (mu.musicStream) soundDestroy(mu.musicStream);
  mu.musicStream = nullptr;
  musicCloseFile();
  musicClearSongs();
  acmFileShutdown();
  mu.musicInitialised = false;
}

void musicSetDirectory(const char *dir, const char *ext) {
  if (!dir || !ext) return;
  size_t n = strlen(dir);
  // Adds a separator unless dir ends in one, so "data" becomes "data/". A dir or ext that is too
  // long is logged and the previous values stay.
  bool slash = n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\');
  if (n + (slash ? 0 : 1) > MUSIC_DIR_MAX || strlen(ext) > MUSIC_EXT_MAX) {
    musicLog("music: directory or extension too long\n");
    return;
  }
  snprintf(mu.musicDir, sizeof mu.musicDir, "%s%s", dir, slash ? "" : "/");
  snprintf(mu.musicExt, sizeof mu.musicExt, "%s", ext);
}

int musicLoadSongs(const char *const *files, int count) {
  if (!mu.musicInitialised) return MUSIC_ERR_NOT_INITIALIZED;
  musicCloseFile();
  mu.musicCurrentSong = -1;
  mu.musicSection = 0;
  mu.musicRequestedSong = 0;
  // A negative count reads no lists. MUSIC_OK is returned even when no list gave songs.
  musicReadSongLists(files, std::max(count, 0));
  if (musicSongTotal() == 0) {
    musicLog("music: No jump lists found\n");
    musicClearSongs();
  }
  return MUSIC_OK;
}

int musicPlay(int song) { return musicPlaySection(song, 0); }

int musicPlaySection(int song, int section) {
  if (!mu.musicInitialised) return MUSIC_ERR_NOT_INITIALIZED;
  if (musicSongTotal() == 0) return MUSIC_ERR_NO_SONGS;
  if (song < 0 || song >= musicSongTotal() || section < 0 || section >= musicSongAt(song).sectionCount ||
      !mu.musicEnabled)
    return MUSIC_ERR_CANNOT_PLAY;
  // The current and requested song become the same, so jumps look up entries into this song.
  mu.musicRequestedSong = mu.musicCurrentSong = song;
  mu.musicSection = section;
  musicCloseFile();
  if (!musicOpenFile(song, section, nullptr)) return MUSIC_ERR_CANNOT_PLAY;
  if (!mu.musicStream) return musicStartStream();
  // When a stream is already playing, it restarts at its write cursor; a failure there is only
  // logged, and MUSIC_OK is still returned.
  int r = soundRestartAtWriteCursor(mu.musicStream);
  if (r != SOUND_OK) musicLog("%s\n", soundErrorText(r));
  return MUSIC_OK;
}

int musicStop() {
  if (!mu.musicInitialised) return MUSIC_ERR_NOT_INITIALIZED;
  if (!mu.musicStream) return MUSIC_ERR_NOT_PLAYING;
  musicCloseFile();
  soundDestroy(mu.musicStream);
  mu.musicStream = nullptr;
  mu.musicCurrentSong = -1;
  mu.musicSection = 0;
  mu.musicRequestedSong = 0;
  return MUSIC_OK;
}

int musicSetVolume(int volume) {
  // Clamped to 0..32767 and kept for streams started later.
  mu.musicVolume = (uint16_t)std::clamp(volume, 0, (int)MUSIC_MAX_VOLUME);
  if (mu.musicStream) soundSetVolume(mu.musicStream, mu.musicVolume);
  return MUSIC_OK;
}

void musicEnable(int flag) {
  mu.musicEnabled = flag != 0;
  // Disabling stops a playing stream; enabling plays nothing until the next musicPlay or
  // musicPlaySection.
  if (!mu.musicEnabled && mu.musicStream) musicStop();
}

void musicSetLogHook(musicLogFn hook) { mu.musicLogHook = hook; }

void musicUpdate() {}
