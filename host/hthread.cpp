/*
 * Gives each started thread a heap-held gate, and offers a latched bell for wake-ups. The
 * thread-local set at start lets hostThreadSafePoint, which only the thread itself calls, find its
 * own gate. Suspending only sets a flag; the thread then parks under the gate's mutex until a
 * resume clears it. Join resumes first, so a parked thread can run to its end, and then frees the
 * gate.
 */
#include "host/hthread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct hostThread {
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> suspended{false};
  std::atomic<bool> parked{false};
};

static thread_local hostThread* selfThread;

hostThread* hostThreadStart(void (*fn)(void*), void* arg) {
  hostThread* t = new hostThread;
  t->thread = std::thread([t, fn, arg] {
    selfThread = t;
    fn(arg);
  });
  return t;
}

void hostThreadSuspend(hostThread* t) {
  if (t) t->suspended.store(true, std::memory_order_release);
}

void hostThreadResume(hostThread* t) {
  if (!t) return;
  // Clearing the flag under the mutex means a safe point between its check and its wait cannot
  // miss this notify.
  std::lock_guard<std::mutex> g(t->lock);
  t->suspended.store(false, std::memory_order_release);
  t->wake.notify_all();
}

int hostThreadIsParked(hostThread* t) {
  return t && t->parked.load(std::memory_order_acquire);
}

void hostThreadSafePoint(void) {
  hostThread* t = selfThread;
  // A thread not started by hostThreadStart has no gate and never parks.
  if (!t || !t->suspended.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> g(t->lock);
  t->parked.store(true, std::memory_order_release);
  t->wake.wait(g, [t] { return !t->suspended.load(std::memory_order_acquire); });
  t->parked.store(false, std::memory_order_release);
}

void hostThreadJoin(hostThread* t) {
  if (!t) return;
  hostThreadResume(t);
  if (t->thread.joinable()) t->thread.join();
  delete t;
}

struct hostBell {
  std::mutex lock;
  std::condition_variable rang;
  bool rung = false;
};

hostBell* hostBellCreate(void) { return new hostBell; }

void hostBellRing(hostBell* b) {
  if (!b) return;
  std::lock_guard<std::mutex> g(b->lock);
  b->rung = true;
  b->rang.notify_all();
}

void hostBellWait(hostBell* b, int ms) {
  if (!b) return;
  std::unique_lock<std::mutex> g(b->lock);
  b->rang.wait_for(g, std::chrono::milliseconds(ms > 0 ? ms : 0), [b] { return b->rung; });
  // The latch is cleared on every return, ring or timeout, so the next wait sleeps until a fresh
  // ring.
  b->rung = false;
}

void hostBellFree(hostBell* b) { delete b; }
