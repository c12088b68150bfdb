// One frame of sound work in a scene of 64 objects, each playing a looping
// 3-D sound: the objects' sound step (placement against the active camera)
// and the platform's sound update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/hsound.h"
#include "kelm/klcamera.h"
#include "kelm/klgobsnd.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

static std::vector<uint8_t> humWave() {
  // 44100 bytes hold 22050 16-bit samples.
  std::vector<uint8_t> pcm(44100);
  for (size_t i = 0; i < pcm.size() / 2; i++) {
    // A sine of amplitude 20000, inside the int16 range, repeating about every 63 samples (2π /
    // 0.1).
    int16_t v = (int16_t)(20000 * std::sin(i * 0.1));
    memcpy(&pcm[2 * i], &v, 2);
  }
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
  // riff is the file size less 8: 40 header bytes, 4 for the data size appended next and 44100 of
  // samples give 40 + 4 + 44100 − 8 = 44136.
  uint32_t n = (uint32_t)pcm.size(), riff = (uint32_t)(f.size() + 4 + n - 8);
  for (int i = 0; i < 4; i++) f.push_back((uint8_t)(n >> (8 * i)));
  memcpy(&f[4], &riff, 4);
  f.insert(f.end(), pcm.begin(), pcm.end());
  return f;
}

static void BM_SoundFrame64(benchmark::State& state) {
  HSndDevice* dev = nullptr;
  // Without a loopback device the benchmark is skipped with an error rather than run.
  if (hsndCreateLoopback(44100, &dev) != HSND_OK) return state.SkipWithError("no loopback device");
  ztSndUseDevice(dev);
  ztSndInit();
  std::vector<uint8_t> file = humWave();
  ztResourceRecord wave;
  memset(&wave, 0, sizeof wave);
  strcpy(wave.name, "hum");
  wave.type = ZT_RES_WAVE;
  wave.size = (uint32_t)file.size();
  wave.data = ztMallocData(file.size(), 0, ZT_HERE, wave.name);
  memcpy(wave.data, file.data(), file.size());
  // Loaded before the objects are made, since each instance below is created from wave.object.
  ztSndLoadWave(&wave);

  klGobInit();
  KLSCENE* scene = klSceneCreate();
  KLGOB* cam = klGobCreate("cam");
  cam->camera = klGobGCCreate();
  cam->camera->listener = 1;
  klGobAttach(scene, nullptr, cam, -1);
  for (int i = 0; i < 64; i++) {
    KLGOB* gob = klGobCreate("noisy");
    // An 8 × 8 grid 3 units apart, x and y from 0 to 21, at height 1.
    gob->position = {(float)(i % 8) * 3, (float)(i / 8) * 3, 1};
    klGobAttach(scene, nullptr, gob, -1);
    auto* s = (KLGOBSOUND*)ZT_ALLOC(sizeof(KLGOBSOUND), "bench");
    memset(s, 0, sizeof *s);
    // Every object's sound points at the one stack-held wave record, which must outlive the scene.
    s->resource = &wave;
    s->instance = ztSndCreateInstance((ztSoundInstance*)wave.object);
    s->flags = KLGOBSOUND_3D | KLGOBSOUND_LOOP;
    s->slot = -1;
    klListAppend(&gob->sounds, (klListItem)s, ZT_HERE);
    klGobGSPlay(s, 1, 0, 0, 0);
  }
  ztSetDeltaT(1 / 60.0f);
  // Built once; the loop updates the same lists every frame.
  klSceneBuildLists(scene);
  for (auto _ : state) {
    klSceneUpdate(scene);
    ztSndUpdate();
    state.PauseTiming();
    hsndRender(dev, nullptr, 735);  // the device's share of a 60 Hz frame, not measured
    state.ResumeTiming();
  }
  // The scene is reset before the wave is unloaded, because every object's sound still points at
  // wave.
  klSceneReset(scene);
  ztSndUnloadWave(&wave);
  ztSndShutdown();
}
BENCHMARK(BM_SoundFrame64)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
