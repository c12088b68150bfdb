// The registry: keys and values under the hives the programs use, kept in a
// text file of our own in the user's configuration directory
// ($DREL_REGISTRY, else $XDG_CONFIG_HOME/drel/registry, else
// ~/.config/drel/registry). Key paths and value names are matched without
// regard to case, as the registry does. Every change reads and rewrites the
// file holding a lock file beside it, through a temporary file and a rename;
// a file that cannot be read or parsed is left alone and the change fails.
#pragma once
#include <cstddef>
#include <cstdint>

enum { HOST_HKEY_LOCAL_MACHINE = 0, HOST_HKEY_CURRENT_USER = 1 };

int hostRegGetString(int hive, const char* key, const char* name, char* out, size_t size);
int hostRegGetDword(int hive, const char* key, const char* name, uint32_t* out);
int hostRegSetString(int hive, const char* key, const char* name, const char* value);
int hostRegSetDword(int hive, const char* key, const char* name, uint32_t value);
int hostRegDeleteValue(int hive, const char* key, const char* name);
const char* hostRegPath(void);
