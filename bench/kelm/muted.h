// The drawing entries a frame calls in its inner loops, emptied while a
// Muted lives: what is left of a frame's time is the engine's own.
#pragma once
#include "gls/glsgl.h"

struct Muted {
  glsEntryPointTable saved = glsEntryPoints;
  Muted() {
    glBegin = [](GLenum) {};
    glEnd = [] {};
    glVertex3f = [](GLfloat, GLfloat, GLfloat) {};
    glVertex4f = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    glColor3f = [](GLfloat, GLfloat, GLfloat) {};
    glColor4f = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    glColor3ub = [](GLubyte, GLubyte, GLubyte) {};
    glTexCoord2f = [](GLfloat, GLfloat) {};
    glNormal3f = [](GLfloat, GLfloat, GLfloat) {};
    glFinish = [] {};
    glClear = [](GLbitfield) {};
  }
  ~Muted() { glsEntryPoints = saved; }
};
