// The file layer: open files addressed by small integer handles, each plain
// or compressed (decoded on the fly, with an optional "SFAD" prefix block
// whose bytes replace the first decoded ones), and the table of stream
// functions through which the music reads its song lists. Its open, close,
// read, write, seek, tell and length have the shapes of the streamed
// sounds' I/O callbacks and become their defaults at acmFileInit.
#pragma once

#include <cstdio>

enum { ACM_NAME_MAX = 64 };  // names of at most 63 characters

// Answers 1 when the named file is compressed; may rewrite the name in its
// buffer of ACM_NAME_MAX bytes first.
typedef int (*acmCompressionHook)(char *name);

struct acmStreamFunctions {
  FILE *(*fopen)(const char *name, const char *mode);  // Windows-style names
  int (*fclose)(FILE *f);
  size_t (*fread)(void *buf, size_t size, size_t count, FILE *f);
  int (*fseek)(FILE *f, long offset, int whence);
  char *(*fgets)(char *buf, int size, FILE *f);
  acmCompressionHook isCompressed;  // the default renames the file to ".raw", plain
};
// The functions the layer and the song lists open and read through; null
// sets the defaults (the host's file open, the C library, the ".raw" hook).
const acmStreamFunctions *acmGetStreamFunctions(void);
void acmSetStreamFunctions(const acmStreamFunctions *f);

// Empties the handle table, installs the hook when one is given, and makes
// the layer the streamed sounds' default I/O.
void acmFileInit(acmCompressionHook hook);
void acmFileShutdown();  // closes what is still open

// Open flags: 0x1 write, 0x2 read and write, 0x4000 text, 0x8000 binary.
int acmFileOpen(const char *name, int flags);  // a handle, or -1
int acmFileClose(int handle);
int acmFileRead(int handle, void *buf, unsigned count);
int acmFileWrite(int handle, const void *buf, unsigned count);  // writes nothing
long acmFileSeek(int handle, long offset, int whence);  // 0 start, 1 current, 2 end
long acmFileTell(int handle);
long acmFileLength(int handle);  // a compressed file's: its sample count x 2
