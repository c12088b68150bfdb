// Sound effects, 3-D sound, room environments and the music hooks. Each
// ".wav" resource decodes into one static buffer, the master; what plays is
// an instance that duplicates the master's buffer with its own position,
// distances, volume and pitch. Two volume classes (voice, effects) and the
// music volume are kept here, with a pause that silences everything and
// holds voice sounds; the room is a reverb preset; the music is the audio
// library's, started, switched and held here while resources load.
//
// Without a sound device waves still load (masters without buffers) and
// every instance call does nothing.
#pragma once
#include <cstdint>

struct HSndDevice;
struct HSndBuffer;
struct ztResourceRecord;

typedef struct ztSoundInstance {
  HSndBuffer* buffer;   // null without a device or when none could be made
  float volume;         // the last percent set x 0.01; 1.0 at creation
  int32_t playing;      // 1 after play, 0 after stop
  int32_t voice;        // 1 voice class, 0 effects; set by the creator
  float pitch;          // the last pitch factor applied, -1..1
  int32_t randomPitch;  // each new factor f becomes uniform in [-|f|, |f|]
  int32_t baseRate;     // the wave's sample rate in Hz
  int32_t ignorePause;  // keeps the saved effects volume while paused
  char name[16];        // the resource name
  int32_t looping;      // the last play asked to loop
  int32_t held;         // a voice the pause stopped, to go on at resume
} ztSoundInstance;

// Start-up: 0, or the step that failed (1 to 6); every failure shows text 701.
int  ztSndInit(void);
void ztSndShutdown(void);
// Tests: the next ztSndInit takes this device (its reference with it)
// instead of opening the sound card; null makes the opening fail.
void ztSndUseDevice(HSndDevice* dev);
HSndDevice* ztSndGetDevice(void);

void ztSndForceSoftwareMode(int flag);
int ztSndGetSoftwareMixing(void);   // the flag as last set

// The post-load and unload handlers of ".wav" resources.
void ztSndLoadWave(ztResourceRecord* r);
void ztSndUnloadWave(ztResourceRecord* r);
// The compressed-wave decoder's read callback over a ztSndMemorySource.
typedef struct ztSndMemorySource {
  const uint8_t* start;
  uint32_t position, size;
} ztSndMemorySource;
int  ztSndReadMemory(void* source, void* buf, int count);
int  ztMusicIsCompressed(char* name);

// Instances: every call ignores null and an instance without buffer.
ztSoundInstance* ztSndCreateInstance(ztSoundInstance* master);
void ztSndFree(ztSoundInstance* s);
void ztSndPlay(ztSoundInstance* s, int loop, int restart, float pitch);
void ztSndStop(ztSoundInstance* s);
int  ztSndIsPlaying(ztSoundInstance* s);
void ztSndStopAll(void);
void ztSndSetVolume(ztSoundInstance* s, int percent);
void ztSndSetFrequency(ztSoundInstance* s, float pitch);
void ztSndSetRandomPitch(ztSoundInstance* s, int flag);
void ztSndSet3DEnabled(ztSoundInstance* s, int flag);
void ztSndSetMaxDistance(ztSoundInstance* s, int distance);
void ztSndSetMinDistance(ztSoundInstance* s, int distance);
void ztSndSetPosition(ztSoundInstance* s, float x, float y, float z);
void ztSndSetIgnorePause(ztSoundInstance* s, int flag);

// Class volumes 0..1 (clamped); while paused the getters and setters see
// the saved values.
void  ztSndSetVoiceVolume(float v);
void  ztSndSetEffectsVolume(float v);
void  ztSndMusicVolume(float v);
float ztSndGetVoiceVolume(void);
float ztSndGetEffectsVolume(void);
float ztSndGetCdVolume(void);
void  ztSndPauseAll(void);
void  ztSndResumeAll(void);

// Room environments 0..25.
void ztSndSetEnvironment(int n);
int  ztSndGetEnvironment(void);
void ztSndSetEnvEnabled(int flag);
int  ztSndGetEnvEnabled(void);
int  ztSndGetEAXIsSupported(void);

// Music: tracks 1..27; -1 stops for good, 0 resumes the last track.
void ztSndSwitchMusic(int n);
void ztSndStopMusic(int n);
void ztSndPlayTrack(int n);
int  ztSndGetMusicTrack(void);
int  ztSndMusicIsPlaying(void);   // 1 while a track plays (not stopped)
// A synchronous resource load: stops playing music, and the next update
// takes it as a load that has ended.
void ztSndSyncLoad(void);

void ztSndUpdate(void);
