// A script package written the way the generator writes them: one function
// with typed, optional and user-type arguments, and a user type with a text
// field and an integer field.
#pragma once

struct TestGob {
  char* name;   // points at nameBuf until a script sets it
  char nameBuf[17];
  int id;
};

struct TestCall {
  int calls;
  TestGob* gob;
  int count;
  float scale;
  const char* label;   // null, or a copy of what the script passed
  char labelBuf[64];
};

extern TestGob testGob;
extern TestCall testCall;

void testBindOpen(void);   // after drelLuaInit; resets testGob and testCall
