// Files by the game's relative Windows-style paths ("save\config.lua"): a
// backslash separates directories, and each part of the path matches a
// directory entry without regard to case, since data copied from Windows
// comes in mixed case. Directory listings are cached and read again only
// when the directory changes.
#pragma once
#include <cstddef>
#include <cstdio>

// Opens like fopen, a regular file only: a FIFO, device or directory is
// refused at once, without waiting for the other end of a FIFO and without
// truncating anything. For reading, the file must exist under some
// spelling; for writing, the directories must exist and a new file keeps
// the given spelling of its name.
FILE* hostFileOpen(const char* path, const char* mode);
// Writes size bytes as the whole file at path, which resolves as it does
// for writing above. The bytes go to a temporary file of a name of its own
// beside it; that file is synced, takes the old file's permissions, is
// renamed over it, and the directory is synced. 1 on success; 0 when a
// step failed, which before the rename leaves an old file as it was.
int hostFileWrite(const char* path, const void* data, size_t size);
// Removes what whole-file writes of processes no longer running left in
// the directory dir (resolved as for reading): regular files named like
// their temporary files, "<name>.tmp<pid>.<n>". Files of running processes
// (this one included) stay. Answers how many were removed.
int hostFileRemoveStale(const char* dir);
// Makes the missing directories of a relative path's directory part, each
// existing one matched without regard to case, a new one spelled as given.
// 0 for a path from the root, one with a ".." part, or a directory that
// cannot be made; 1 when all of them exist afterwards.
int hostFileMakeDirs(const char* path);
// The path as it exists on disk (or, for a missing last part, as given);
// 0 when a directory of the path is missing or out is too small.
int hostFileResolve(const char* path, char* out, size_t outSize);
