// Processes and the machine: a single-instance lock, starting programs
// (detached or waited for) and free disk space.
#pragma once
#include <cstdint>

struct hostInstanceLock;

// Takes the lock called name (letters, digits, '-' and '_' only); null when
// another process holds it or the name is not valid. Held until released or
// the process ends.
hostInstanceLock* hostInstanceLockTake(const char* name);
void hostInstanceLockRelease(hostInstanceLock* lock);

// Starts the program at path with argv (argv[0] first, null-terminated),
// without a shell. wait: returns the exit code (or -1 when it could not be
// started or did not exit normally). Not waiting: 0 once started, -1 when it
// could not be started; the child runs in a session of its own.
int hostSpawn(const char* path, const char* const* argv, int wait);

// Bytes free to the user on the file system holding path, -1 on failure.
int64_t hostFreeDiskBytes(const char* path);
