/*
 * Builds wave files byte by byte for the sound tests and measures what a loopback device renders.
 * Every field is written little-endian through putLe, and riffWave puts fmtBody and the PCM inside
 * riffFile. WaveRecord copies the bytes into engine memory and runs ztSndLoadWave at once; its
 * destructor undoes that with ztSndUnloadWave. render, rms and zeroCrossings treat samples as
 * interleaved stereo pairs.
 */
#include "sndrig.h"

#include <cmath>

#include "host/hsound.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"

// Writes the low bytes first: 0x12345678 with bytes 4 gives 78 56 34 12, and with bytes 2 gives
// only 78 56.
void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

std::vector<uint8_t> fmtBody(int tag, int channels, int rate, int bits) {
  std::vector<uint8_t> b;
  putLe(b, (uint32_t)tag, 2);
  putLe(b, (uint32_t)channels, 2);
  putLe(b, (uint32_t)rate, 4);
  // 22050 Hz, 2 channels and 16 bits give 88200 bytes per second and 4 bytes per frame.
  putLe(b, (uint32_t)(rate * channels * bits / 8), 4);
  putLe(b, (uint32_t)(channels * bits / 8), 2);
  putLe(b, (uint32_t)bits, 2);
  return b;
}

std::vector<uint8_t> riffFile(const std::vector<RiffChunk>& chunks) {
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  for (const RiffChunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // The size field holds the unpadded length, and the pad byte counts only in the RIFF size, so
    // a 3-byte chunk takes 4 + 4 + 3 + 1 = 12 bytes.
    putLe(body, (uint32_t)c.body.size(), 4);
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  putLe(out, (uint32_t)body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> riffWave(int channels, int rate, int bits, const std::vector<uint8_t>& pcm) {
  return riffFile({{"fmt ", fmtBody(1, channels, rate, bits)}, {"data", pcm}});
}

std::vector<uint8_t> wavcFile(uint32_t decodedBytes, int channels, int bits, int rate,
                              const std::vector<uint8_t>& acm) {
  std::vector<uint8_t> out = {'W', 'A', 'V', 'C'};
  putLe(out, 0, 4);
  putLe(out, decodedBytes, 4);
  putLe(out, (uint32_t)acm.size(), 4);
  // 28 is this header's own length: the tag and four 4-byte fields, then four 2-byte ones.
  putLe(out, 28, 4);
  putLe(out, (uint32_t)channels, 2);
  putLe(out, (uint32_t)bits, 2);
  // Rate gets two bytes, so only its low 16 bits are kept.
  putLe(out, (uint32_t)rate, 2);
  putLe(out, 0, 2);
  out.insert(out.end(), acm.begin(), acm.end());
  return out;
}

std::vector<uint8_t> sinePcm(int samples, int period, int amplitude) {
  std::vector<uint8_t> pcm;
  // Each sample is rounded and stored through int16_t: period 4 and amplitude 1000 give 0, 1000,
  // 0, -1000, the last as bytes 18 FC.
  for (int i = 0; i < samples; i++)
    putLe(pcm, (uint16_t)(int16_t)std::lrint(amplitude * std::sin(2 * M_PI * i / period)), 2);
  return pcm;
}

WaveRecord::WaveRecord(const std::vector<uint8_t>& bytes, const char* name) {
  memset(&r, 0, sizeof r);
  snprintf(r.name, sizeof r.name, "%s", name);
  r.type = ZT_RES_WAVE;
  r.state = ZT_RES_LOADED;
  r.size = (uint32_t)bytes.size();
  // At least one byte is requested, so an empty wave still gets a data block while size stays 0.
  r.data = ztMallocData(bytes.size() ? bytes.size() : 1, 0, ZT_HERE, r.name);
  if (!bytes.empty()) memcpy(r.data, bytes.data(), bytes.size());
  ztSndLoadWave(&r);
}

WaveRecord::~WaveRecord() { ztSndUnloadWave(&r); }

std::vector<int16_t> render(HSndDevice* dev, uint32_t frames) {
  std::vector<int16_t> out((size_t)frames * 2);
  hsndRender(dev, out.data(), frames);
  return out;
}

double rms(const std::vector<int16_t>& stereo, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < stereo.size(); i++) {
    // Channel 0 keeps even indices, 1 keeps odd ones and a negative channel keeps all; with no
    // samples the result is 0.
    if (channel >= 0 && (int)(i % 2) != channel) continue;
    sum += (double)stereo[i] * stereo[i];
    n++;
  }
  return n ? std::sqrt(sum / n) : 0;
}

int zeroCrossings(const std::vector<int16_t>& stereo) {
  int n = 0;
  // Compares left samples two indices apart; zero counts as non-negative, so left samples 5, -1, 0
  // give 2 crossings.
  for (size_t i = 2; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) n++;
  return n;
}
