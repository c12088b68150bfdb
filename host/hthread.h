// A thread with a cooperative suspend/resume gate. Suspending asks the
// thread to park at its next safe point (a call of hostThreadSafePoint made
// by the thread itself); it never stops the thread between two instructions,
// so it cannot hold a lock or a half-written value while parked.
#pragma once

struct hostThread;

hostThread* hostThreadStart(void (*fn)(void*), void* arg);
void hostThreadSuspend(hostThread* t);   // returns at once
void hostThreadResume(hostThread* t);
int  hostThreadIsParked(hostThread* t);  // parked at a safe point now
void hostThreadSafePoint(void);          // parks while this thread is suspended
void hostThreadJoin(hostThread* t);      // waits for the function to return, frees t

// A bell one thread rings and another waits on: hostBellWait sleeps up to
// ms milliseconds and returns at once when the bell has rung since its last
// return, so a ring that comes before the wait is not lost. Waiters check
// their own condition after it: a wait may end early for an old ring.
struct hostBell;

hostBell* hostBellCreate(void);
void hostBellRing(hostBell* b);
void hostBellWait(hostBell* b, int ms);
void hostBellFree(hostBell* b);
