// The smallest OpenGL program the start-up bench compares the game with: an
// SDL2 window with a GL context, one cleared and swapped frame, exit. With
// "-triangle" the frame also draws one flat triangle, the least drawing
// that makes a software driver compile its first shaders.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool triangle = argc > 1 && strcmp(argv[1], "-triangle") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "glmin: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("glmin", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!gl) {
    fprintf(stderr, "glmin: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (triangle) {
    glBegin(GL_TRIANGLES);
    glColor3f(1, 1, 1);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0, 0.5f);
    glEnd();
  }
  SDL_GL_SwapWindow(window);
  glFinish();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
