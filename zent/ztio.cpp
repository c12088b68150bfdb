#include "zent/ztio.h"

#include <atomic>

#include "host/hthread.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

static hostThread* ioThread;   // 0 until ztStartIoThread

namespace {

// The hand-over words. The record, file and archive words are written by
// the main thread before it raises the request flag and by the loader only
// between taking the request and raising the done flag.
std::atomic<int> ioRequest{0};
std::atomic<int> ioDone{1};
std::atomic<int> ioStop{0};
std::atomic<uint32_t> ioBytes{0};
ztResourceRecord* ioRecord;
FILE* ioFile;
ztZipArchive* ioZip;
int ioEntry = -1;
bool ioSuspended;  // main thread only

// A short loose read or a failed extraction (bad stream, CRC mismatch) is a
// failed read: the bytes are never handed on as if they were good.
int ztIoRead(void) {
  ztResourceRecord* r = ioRecord;
  bool ok;
  if (ioFile) {
    ok = fread(r->data, 1, r->size, ioFile) == r->size;
    fclose(ioFile);
    ioFile = nullptr;
  } else {
    ok = ztZipExtract(ioZip, ioEntry, r->data) == 1;
    ioZip = nullptr;
    ioEntry = -1;
  }
  ioBytes.fetch_add(r->size, std::memory_order_relaxed);
  return ok ? 1 : -1;
}

void ztIoThread(void*) {
  while (!ioStop.load(std::memory_order_acquire)) {
    hostThreadSafePoint();
    if (ioRequest.load(std::memory_order_acquire)) {
      ioRequest.store(0, std::memory_order_relaxed);
      int result = ztIoRead();
      ioDone.store(result, std::memory_order_release);
      ztSleep(0);
    } else {
      // Idle: a millisecond's nap instead of a bare yield keeps the thread
      // off a core; the main thread polls every 10 ms, so no read waits.
      ztSleep(1);
    }
  }
}

}  // namespace

void ztStartIoThread(void) {
  if (ioThread) return;
  ioStop.store(0, std::memory_order_relaxed);
  ioThread = hostThreadStart(ztIoThread, nullptr);
}

int ztIoThreadRunning(void) { return ioThread != nullptr; }

void ztStopIoThread(void) {
  if (!ioThread) return;
  ztIoWait();
  ioStop.store(1, std::memory_order_release);
  hostThreadJoin(ioThread);
  ioThread = nullptr;
  ioSuspended = false;
}

void ztSuspendIoThread(void) {
  ioSuspended = true;
  hostThreadSuspend(ioThread);
}

void ztResumeIoThread(void) {
  ioSuspended = false;
  hostThreadResume(ioThread);
}

void ztIoYield(void) {
  ztSleep(0);
  hostThreadSafePoint();
}

void ztIoReset(void) {
  ioRecord = nullptr;
  ioFile = nullptr;
  ioZip = nullptr;
  ioEntry = -1;
  ioRequest.store(0, std::memory_order_relaxed);
  ioDone.store(1, std::memory_order_release);
}

void ztIoPost(ztResourceRecord* r, FILE* file, ztZipArchive* zip, int entry) {
  ioRecord = r;
  ioFile = file;
  ioZip = zip;
  ioEntry = entry;
  if (!ioThread) {  // no loader thread (tools): read at once
    ioDone.store(ztIoRead(), std::memory_order_release);
    return;
  }
  ioDone.store(0, std::memory_order_relaxed);
  ioRequest.store(1, std::memory_order_release);
}

int ztIoDone(void) { return ioDone.load(std::memory_order_acquire); }

// The loader must be free to run while the main thread waits for it, even
// between a suspend and its resume.
int ztIoWait(void) {
  int done;
  bool parked = ioSuspended;
  if (parked) hostThreadResume(ioThread);
  while ((done = ztIoDone()) == 0) ztSleep(10);
  if (parked) hostThreadSuspend(ioThread);
  return done;
}

void ztResetBytesLoaded(void) { ioBytes.store(0, std::memory_order_relaxed); }
uint32_t ztGetBytesLoaded(void) { return ioBytes.load(std::memory_order_relaxed); }
