// Sound tests' rig: waves written in the test, loaded as ".wav" records, and
// what a loopback device renders, measured.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zent/ztres.h"

struct HSndDevice;
struct ztSoundInstance;

struct RiffChunk {
  std::string id;
  std::vector<uint8_t> body;
};

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes);
// The "fmt " body of a PCM format.
std::vector<uint8_t> fmtBody(int tag, int channels, int rate, int bits);
// "RIFF", its size, "WAVE", then the chunks (odd sizes padded).
std::vector<uint8_t> riffFile(const std::vector<RiffChunk>& chunks);
std::vector<uint8_t> riffWave(int channels, int rate, int bits, const std::vector<uint8_t>& pcm);
std::vector<uint8_t> wavcFile(uint32_t decodedBytes, int channels, int bits, int rate,
                              const std::vector<uint8_t>& acm);
// Mono 16-bit PCM: a sine of the given period (samples) and amplitude.
std::vector<uint8_t> sinePcm(int samples, int period, int amplitude);

// A ".wav" record that owns a copy of the bytes, as the loader leaves it
// for the post-load handler.
struct WaveRecord {
  ztResourceRecord r;
  explicit WaveRecord(const std::vector<uint8_t>& bytes, const char* name = "wave");
  ~WaveRecord();
  ztSoundInstance* master() const { return (ztSoundInstance*)r.object; }
};

std::vector<int16_t> render(HSndDevice* dev, uint32_t frames);
double rms(const std::vector<int16_t>& stereo, int channel);  // -1: both
int zeroCrossings(const std::vector<int16_t>& stereo);          // of the left channel
