/*
** The one-pass compiler: source text to the main function of a chunk.
*/
#ifndef lparser_h
#define lparser_h

#include "lobject.h"

Proto *luaY_parser(const char *buff, size_t size, const char *chunkname);

#endif
