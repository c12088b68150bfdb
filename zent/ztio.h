// The loader thread and its hand-over with the main thread. The main thread
// opens a resource's file (or finds its archive entry), allocates the data
// buffer and posts the read; the loader thread fills the buffer and reports
// back. One read is in flight at a time; the flags are published with
// release order and read with acquire order, so the record and its buffer
// change hands cleanly in both directions.
#pragma once
#include <cstdint>
#include <cstdio>

#include "zent/ztzip.h"

struct hostThread;
struct ztResourceRecord;

void ztStartIoThread(void);
void ztStopIoThread(void);   // orderly stop and join, for tools and tests
int  ztIoThreadRunning(void);
void ztSuspendIoThread(void);  // around a video mode switch: a read in flight pauses
void ztResumeIoThread(void);
void ztIoYield(void);        // the loader's yield inside long reads (a suspend point)

// Main thread: reset the hand-over to idle (no read, done set).
void ztIoReset(void);
// Main thread: hand the record's read to the loader thread. Exactly one of
// file (an open loose file, closed by the loader) and zip/entry is given.
void ztIoPost(ztResourceRecord* r, FILE* file, ztZipArchive* zip, int entry);
// 0 while the posted read runs, 1 when it succeeded, -1 when it failed.
int ztIoDone(void);
// Waits (10 ms sleeps) until the posted read has ended; gives ztIoDone.
int ztIoWait(void);

void ztResetBytesLoaded(void);
uint32_t ztGetBytesLoaded(void);
