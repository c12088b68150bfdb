// A small package in the shape of the generated ones: records the script
// can see, and two packages that register the same type names.
#ifndef tests_support_testpkg_h
#define tests_support_testpkg_h

struct Vec3 {
  float x, y, z;
};

struct Gob {
  const char *name;
  Vec3 position;
  int id;
};

extern Gob gobs[4];
extern int counter;
extern Gob *lastGob; // the record the last call received

int openGamePackage(void);   // types Vec3, Gob; class Gob; functions; variables
int openEnginePackage(void); // types Gob, Vec3 again; class Vec3 with x, y, z

#endif
