// Processes and the machine: a single-instance lock, starting programs
// (detached or waited for) and free disk space.
#pragma once
#include <cstddef>
#include <cstdint>

struct hostInstanceLock;

// Takes the lock called name (any text but the empty one: a byte other than a
// letter, digit, '-' or '_' becomes "%XX" in the lock file's name); null when
// another process holds it or the name is empty or too long. Held until
// released or the process ends; programs started later do not inherit it.
hostInstanceLock* hostInstanceLockTake(const char* name);
void hostInstanceLockRelease(hostInstanceLock* lock);

enum { HOST_SPAWN_NOT_STARTED = -1, HOST_SPAWN_SIGNALLED = -2 };

// Starts the program at path with argv (argv[0] first, null-terminated),
// without a shell and without a search of PATH. wait: returns the exit code,
// HOST_SPAWN_NOT_STARTED when it could not be started, HOST_SPAWN_SIGNALLED
// when a signal ended it. Not waiting: 0 once started, HOST_SPAWN_NOT_STARTED
// when it could not be started; the child runs in a session of its own.
int hostSpawn(const char* path, const char* const* argv, int wait);
// The same with the child's working directory dir (null: ours).
int hostSpawnIn(const char* dir, const char* path, const char* const* argv, int wait);

// The directory of this program's own executable, links resolved (no
// trailing slash); its length, 0 when unknown or out is too small.
size_t hostExecutableDirectory(char* out, size_t size);
// Makes dir the current directory; 1 on success.
int hostChangeDirectory(const char* dir);

// Bytes free to the user on the file system holding path, -1 on failure.
int64_t hostFreeDiskBytes(const char* path);
