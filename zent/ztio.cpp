#include "zent/ztio.h"

#include <atomic>

#include "host/hthread.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

// The loader's state. The record, file and archive words are written by
// the main thread before it raises the request flag and by the loader only
// between taking the request and raising the done flag.
static struct {
  hostThread* thread = nullptr;   // null until ztStartIoThread
  hostBell* posted = nullptr;     // rung with each request
  hostBell* finished = nullptr;   // rung with each done flag
  std::atomic<int> request{0};
  std::atomic<int> done{1};
  std::atomic<int> stop{0};
  std::atomic<uint32_t> bytes{0};
  ztResourceRecord* record = nullptr;
  FILE* file = nullptr;
  ztZipArchive* zip = nullptr;
  int entry = -1;
  bool suspended = false;   // main thread only
} io;

namespace {

// A short loose read or a failed extraction (bad stream, CRC mismatch) is a
// failed read: the bytes are never handed on as if they were good.
int ztIoRead(void) {
  ztResourceRecord* r = io.record;
  bool ok;
  if (io.file) {
    ok = fread(r->data, 1, r->size, io.file) == r->size;
    fclose(io.file);
    io.file = nullptr;
  } else {
    ok = ztZipExtract(io.zip, io.entry, r->data) == 1;
    io.zip = nullptr;
    io.entry = -1;
  }
  io.bytes.fetch_add(r->size, std::memory_order_relaxed);
  return ok ? 1 : -1;
}

void ztIoThread(void*) {
  while (!io.stop.load(std::memory_order_acquire)) {
    hostThreadSafePoint();
    if (io.request.load(std::memory_order_acquire)) {
      io.request.store(0, std::memory_order_relaxed);
      int result = ztIoRead();
      io.done.store(result, std::memory_order_release);
      hostBellRing(io.finished);
      ztSleep(0);
    } else {
      // Idle: a millisecond's nap instead of a bare yield keeps the thread
      // off a core; a request rings it awake.
      hostBellWait(io.posted, 1);
    }
  }
}

}  // namespace

void ztStartIoThread(void) {
  if (io.thread) return;
  io.stop.store(0, std::memory_order_relaxed);
  io.posted = hostBellCreate();
  io.finished = hostBellCreate();
  io.thread = hostThreadStart(ztIoThread, nullptr);
}

int ztIoThreadRunning(void) { return io.thread != nullptr; }

void ztStopIoThread(void) {
  if (!io.thread) return;
  ztIoWait();
  io.stop.store(1, std::memory_order_release);
  hostThreadJoin(io.thread);
  io.thread = nullptr;
  hostBellFree(io.posted);
  hostBellFree(io.finished);
  io.posted = io.finished = nullptr;
  io.suspended = false;
}

void ztSuspendIoThread(void) {
  io.suspended = true;
  hostThreadSuspend(io.thread);
}

void ztResumeIoThread(void) {
  io.suspended = false;
  hostThreadResume(io.thread);
}

void ztIoYield(void) {
  ztSleep(0);
  hostThreadSafePoint();
}

void ztIoReset(void) {
  io.record = nullptr;
  io.file = nullptr;
  io.zip = nullptr;
  io.entry = -1;
  io.request.store(0, std::memory_order_relaxed);
  io.done.store(1, std::memory_order_release);
}

void ztIoPost(ztResourceRecord* r, FILE* file, ztZipArchive* zip, int entry) {
  io.record = r;
  io.file = file;
  io.zip = zip;
  io.entry = entry;
  if (!io.thread) {  // no loader thread (tools): read at once
    io.done.store(ztIoRead(), std::memory_order_release);
    return;
  }
  io.done.store(0, std::memory_order_relaxed);
  io.request.store(1, std::memory_order_release);
  hostBellRing(io.posted);
}

int ztIoDone(void) { return io.done.load(std::memory_order_acquire); }

// The loader must be free to run while the main thread waits for it, even
// between a suspend and its resume. Each poll sleeps 10 ms unless the loader
// raises the flag sooner: a short read does not cost the whole sleep.
int ztIoWait(void) {
  int done;
  bool parked = io.suspended;
  if (parked) hostThreadResume(io.thread);
  while ((done = ztIoDone()) == 0) {
    if (io.finished)
      hostBellWait(io.finished, 10);
    else
      ztSleep(10);
  }
  if (parked) hostThreadSuspend(io.thread);
  return done;
}

void ztResetBytesLoaded(void) { io.bytes.store(0, std::memory_order_relaxed); }
uint32_t ztGetBytesLoaded(void) { return io.bytes.load(std::memory_order_relaxed); }
