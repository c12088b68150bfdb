/*
 * Swaps the OpenGL entry table for recorders. The constructor clears the shared recording, saves
 * glsEntryPoints, and points each entry the drawing uses at a lambda that appends its name and
 * float arguments through log; entries whose effect the tests ignore become no-ops. The destructor
 * restores the saved table. Because recording and saved are single file-level objects, only one
 * GlRecorder can be active at a time.
 */
#include "glrec.h"

#include <cstring>

#include "gls/glsgl.h"

namespace {

GlRecording recording;
glsEntryPointTable saved;

void log(const char* name, std::initializer_list<float> args) { recording.calls.push_back({name, args}); }

}  // namespace

std::vector<GlCall> GlRecording::geometry() const {
  std::vector<GlCall> out;
  // Every glVertex and glColor variant is kept by prefix (rfind at 0 is a starts-with test), plus
  // the exact names glBegin, glEnd and glTexCoord2f, in the order they were logged.
  for (const GlCall& c : calls)
    if (c.name == "glBegin" || c.name == "glEnd" || c.name.rfind("glVertex", 0) == 0 || c.name.rfind("glColor", 0) == 0 ||
        c.name == "glTexCoord2f")
      out.push_back(c);
  return out;
}

int GlRecording::count(const std::string& name) const {
  int n = 0;
  for (const GlCall& c : calls) n += c.name == name;
  return n;
}

GlRecorder::GlRecorder() : rec(recording) {
  recording.calls.clear();
  saved = glsEntryPoints;
  glBegin = [](GLenum m) { log("glBegin", {(float)m}); };
  glEnd = [] { log("glEnd", {}); };
  glVertex4f = [](GLfloat x, GLfloat y, GLfloat z, GLfloat w) { log("glVertex4f", {x, y, z, w}); };
  glVertex3f = [](GLfloat x, GLfloat y, GLfloat z) { log("glVertex3f", {x, y, z}); };
  glColor4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) { log("glColor4f", {r, g, b, a}); };
  glColor3f = [](GLfloat r, GLfloat g, GLfloat b) { log("glColor3f", {r, g, b}); };
  // Byte colours are logged as 0 to 255 floats, not scaled to 0..1 like glColor4f arguments.
  glColor4ubv = [](const GLubyte* c) { log("glColor4ubv", {(float)c[0], (float)c[1], (float)c[2], (float)c[3]}); };
  glTexCoord2f = [](GLfloat s, GLfloat u) { log("glTexCoord2f", {s, u}); };
  glLineWidth = [](GLfloat w) { log("glLineWidth", {w}); };
  glEnable = [](GLenum c) { log("glEnable", {(float)c}); };
  glDisable = [](GLenum c) { log("glDisable", {(float)c}); };
  glBlendFunc = [](GLenum s, GLenum d) { log("glBlendFunc", {(float)s, (float)d}); };
  glAlphaFunc = [](GLenum f, GLclampf r) { log("glAlphaFunc", {(float)f, r}); };
  glDepthMask = [](GLboolean f) { log("glDepthMask", {(float)f}); };
  // Only elements 12 to 14 of the matrix, its translation in OpenGL's column-major layout, are
  // logged.
  glLoadMatrixf = [](const GLfloat* m) { log("glLoadMatrixf", {m[12], m[13], m[14]}); };
  glBindTexture = [](GLenum target, GLuint n) { log("glBindTexture", {(float)target, (float)n}); };
  glTexEnvi = [](GLenum, GLenum, GLint) {};
  glTexParameteri = [](GLenum, GLenum, GLint) {};
  glMatrixMode = [](GLenum) {};
  glLoadIdentity = [] {};
  glPushMatrix = [] {};
  glPopMatrix = [] {};
  glViewport = [](GLint, GLint, GLsizei, GLsizei) {};
  glFrustum = [](GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {};
  glOrtho = [](GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {};
  glMultMatrixf = [](const GLfloat*) {};
}

GlRecorder::~GlRecorder() { glsEntryPoints = saved; }
