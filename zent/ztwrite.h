// Files the game writes go to a temporary file beside them that is then
// renamed over the old one, so that a failed write leaves the old file.
// Paths resolve as the reads' do: each part matches without regard to case;
// the missing directories of a relative path are made first.
#pragma once
#include <cstddef>

// path uses '\' or '/' between directories. 1 on success.
int ztWriteWholeFile(const char* path, const void* data, size_t size);
// At start-up: removes the temporary files that writes cut short (a killed
// process) left in the game's directory and its "save" folder.
void ztRemoveStaleWrites(void);
