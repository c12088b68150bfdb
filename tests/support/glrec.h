// A recording entry table: the OpenGL entries the particle and shatter
// drawing can reach are swapped for recorders that log each call with its
// arguments and draw nothing, so drawing runs with or without a driver.
#pragma once
#include <string>
#include <vector>

struct GlCall {
  std::string name;
  std::vector<float> args;
};

struct GlRecording {
  std::vector<GlCall> calls;
  // The calls between glBegin and glEnd that send vertices, colours and
  // texture coordinates, and the begin and end markers themselves.
  std::vector<GlCall> geometry() const;
  int count(const std::string& name) const;
};

// Installs the recorders until the object is destroyed (not nested).
class GlRecorder {
 public:
  GlRecorder();
  ~GlRecorder();
  GlRecording& rec;
};
