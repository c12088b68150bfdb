// The process environment.
#pragma once

const char* hostGetEnv(const char* name);              // null when unset
int hostSetEnv(const char* name, const char* value);   // value null removes; 1 on success
