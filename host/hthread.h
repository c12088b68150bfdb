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
