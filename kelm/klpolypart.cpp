// Particle drawing and shatter pieces, part of the model renderer: the
// particles of an emitter in one of nine draw styles (screen-facing
// sprites, falling camera-relative triangles, one sprite at the emitter,
// squares in the emitter's plane or flat on the ground, trails joining
// consecutive particles), and the flying triangles of a shattered slot.
#include <cmath>

#include "gls/glsgl.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobgm.h"
#include "kelm/klgui.h"
#include "kelm/klpoly.h"
#include "kelm/klscene.h"
#include "kelm/klshatter.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "zent/ztstate.h"
#include "zent/ztvideo.h"

namespace {

// Colour of the debug box that inView draws around an emitter's grown bounds.
const fvector kGreen = {0, 1, 0};

// One emitter being drawn.
struct EmitterDraw {
  KLSCENE* scene;
  KLGOB* gob;
  klEmitter* e;
  ztResourceRecord* texture;
  // Blend mode from the grid texture, switched to ZT_BLEND_ALPHA by drawState when the colours
  // fade; inView passes it back to klTextureBind after the debug box.
  int mode;
  // Default to a 1 by 1 grid with du and dv of 1 when the emitter has no grid, so the single cell
  // covers the whole texture.
  int columns, rows;
  float du, dv;  // one cell's width and height in texture coordinates
};

// A transformed point with its w kept, so glVertex4f passes it on unchanged.
struct Eye {
  float x, y, z, w;
};

Eye toEye(const klMatrix* m, const fvector& p) {
  float v[4] = {p.x, p.y, p.z, 1};
  MatrixTransformPoints(m, v, 1);
  return {v[0], v[1], v[2], v[3]};
}

// Life fraction: age over life, or for a trail the index along it.
float fraction(const klEmitter* e, const klParticle* p, int index) {
  // Trails ignore age: with rate 5, index 2 gives 2 / 4 = 0.5. A rate of 1 or less, or a life of
  // 0, gives 0 instead of dividing by zero.
  if (e->updateType == KL_EMIT_TRAIL || e->updateType == KL_EMIT_HEAD_TRAIL)
    return e->rate > 1 ? (float)index / (e->rate - 1) : 0;
  return e->life != 0 ? p->age / e->life : 0;
}

// Linear in t: start 2, end 6 and t 0.5 give 4. The result is used as a half width.
float sizeAt(const klEmitter* e, float t) { return e->startSize + (e->endSize - e->startSize) * t; }

// Sets the current GL colour, blending all four channels between the start and end colours.
void colourAt(const klEmitter* e, float t) {
  const klVec4 &a = e->startColour, &b = e->endColour;
  glColor4f(a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t, a.a * (1 - t) + b.a * t);
}

// The lower left corner (a, b - dv) of the frame's cell, as (u, v).
void cellOf(const EmitterDraw& d, float frame, float* a, float* b) {
  // Rows count down from the top of the texture. With 4 rows (dv 0.25), row 1 gives b = 0.75, so
  // the cell spans v 0.5 to 0.75.
  int column, row;
  klEmitterCell(frame, d.columns, d.rows, &column, &row);
  *a = (float)column * d.du;
  *b = 1 - (float)row * d.dv;
}

// Sends the four sprite corners with the cell's corners in drawing order.
void spriteQuad(const EmitterDraw& d, const Eye* corners, float frame) {
  float a, b;
  cellOf(d, frame, &a, &b);
  const float uv[4][2] = {{a, b - d.dv}, {a + d.du, b - d.dv}, {a + d.du, b}, {a, b}};
  // Corner k pairs with lower-left, lower-right, upper-right, upper-left of the cell, so callers
  // must pass corners in that order.
  for (int k = 0; k < 4; k++) {
    glTexCoord2f(uv[k][0], uv[k][1]);
    glVertex4f(corners[k].x, corners[k].y, corners[k].z, corners[k].w);
  }
}

// The square is offset in x and y after the eye transform, so it always faces the screen. s = 2
// gives a square 4 units wide.
void screenSprite(const EmitterDraw& d, const Eye& c, float s, float frame) {
  const Eye corners[4] = {
      {c.x - s, c.y - s, c.z, c.w}, {c.x + s, c.y - s, c.z, c.w}, {c.x + s, c.y + s, c.z, c.w}, {c.x - s, c.y + s, c.z, c.w}};
  spriteQuad(d, corners, frame);
}

// Visits the live particles of the ring from the tail, with their index.
template <class F>
void eachLive(const klEmitter* e, const F& f) {
  // Bad indices or no storage draw nothing. The ring has capacity + 1 slots (0 to capacity), and
  // tail == head means empty.
  if (!e->particles || e->capacity < 0 || e->tail < 0 || e->tail > e->capacity || e->head < 0 || e->head > e->capacity)
    return;
  // Wraps from capacity to 0. With capacity 3, tail 2 and head 1 it visits slots 2, 3, 0 as
  // indices 0, 1, 2; n stops it after capacity + 1 visits even if head is never met.
  for (int i = e->tail, n = 0; i != e->head && n <= e->capacity; i = i >= e->capacity ? 0 : i + 1, n++)
    f(&e->particles[i], n);
}

// Trail particles never count as local, even when localSpace is set.
bool localParticles(const klEmitter* e) {
  return e->localSpace && e->updateType != KL_EMIT_TRAIL && e->updateType != KL_EMIT_HEAD_TRAIL;
}

// The placement of local particles on top of the camera view; the caller pops.
void pushPlacement(const EmitterDraw& d, klMatrix* out) {
  // Leaves the pushed placement on the transform stack; the caller must call klXformPop after
  // drawing.
  klXformPush(klPolyGetDrawMatrix());
  klXformPlace(&d.gob->position, &d.gob->orientation);
  klXformGetMatrix(out);
}

// The cull of the grown bounds (through toEye, which holds the placement of
// local particles) and the debug box; false when the box is out of view.
bool inView(const EmitterDraw& d, const klMatrix* toEye, bool sphereTest) {
  const klEmitter* e = d.e;
  // Bounds are widened by the larger particle size so sprites reaching past their centres are not
  // culled.
  float grow = fmaxf(e->startSize, e->endSize);
  fvector mn = e->boundsMin, mx = e->boundsMax;
  mn.x -= grow, mn.y -= grow, mn.z -= grow;
  mx.x += grow, mx.y += grow, mx.z += grow;
  if (klXformCullBox(&mn, &mx, toEye, nullptr)) return false;
  // The centre is the box midpoint and the radius is half the diagonal.
  if (sphereTest && klProjectionKind == KL_PROJ_PERSPECTIVE) {
    fvector centre = mn;
    VectorLerp(&centre, &mx, 0.5f);
    if (klPolySphereTooSmall(&centre, Distance(&centre, &mx), d.scene->renderCamera)) return false;
  }
  if (d.scene->boundingBoxes) {
    // The draw matrix is swapped for toEye only while the box is drawn. The texture is rebound
    // afterwards because the box turns texturing and blending off.
    klMatrix keep = *klPolyGetDrawMatrix();
    klPolySetDrawMatrix(toEye);
    glLineWidth(1);
    klDrawDebugBox(&mn, &mx, &kGreen);
    klPolySetDrawMatrix(&keep);
    klTextureBind(d.texture, d.mode);
  }
  return true;
}

// Texture, blend mode and cell size, with the alphas as the drawing has
// them (already times the transparency).
EmitterDraw drawState(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  EmitterDraw d = {scene, gob, e, e->grid ? e->grid->texture : nullptr, 0, 1, 1, 1, 1};
  if (e->grid) {
    d.columns = e->grid->columns;
    d.rows = e->grid->rows;
    d.du = e->grid->invColumns;
    d.dv = e->grid->invRows;
  }
  d.mode = klTextureGetBlend(d.texture);
  // Opaque or alpha-tested textures still blend when either end colour is translucent, so fading
  // particles fade.
  if ((d.mode == ZT_BLEND_OPAQUE || d.mode == ZT_BLEND_ALPHA_TEST) && (e->startColour.a < 1 || e->endColour.a < 1))
    d.mode = ZT_BLEND_ALPHA;
  return d;
}

// Positions already in world space are sent through the camera's view.
const klMatrix* cameraView(const EmitterDraw& d) { return &d.scene->renderCamera->camera->view; }

}  // namespace

void klPolyDrawParticles(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  const EmitterDraw d = drawState(scene, e, gob);
  // Local particles go through the object's placement on top of the draw matrix; the sphere-size
  // test applies only to the others.
  bool local = localParticles(e);
  klMatrix placed;
  const klMatrix* m = klPolyGetDrawMatrix();
  if (local) {
    pushPlacement(d, &placed);
    m = &placed;
  }
  if (inView(d, m, !local)) {
    glBegin(GL_QUADS);
    eachLive(e, [&](const klParticle* p, int index) {
      float t = fraction(e, p, index);
      colourAt(e, t);
      screenSprite(d, toEye(m, p->position), sizeAt(e, t), p->cell);
    });
    glEnd();
  }
  if (local) klXformPop();
}

// Positions are relative to the camera position, translated onto it. The first liveCount slots are
// read from index 0, capped at capacity + 1, rather than walking the ring.
void klPolyDrawCameraParticles(KLSCENE* scene, klEmitter* e) {
  if (!e->particles) return;
  klMatrix m;
  klXformPush(klPolyGetDrawMatrix());
  const fvector& at = scene->renderCamera->position;
  klXformTranslate(at.x, at.y, at.z);
  klXformGetMatrix(&m);
  int n = e->liveCount < e->capacity + 1 ? e->liveCount : e->capacity + 1;
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < n; i++) {
    const klParticle* p = &e->particles[i];
    Eye c = toEye(&m, p->position);
    // velocity.x serves as the grey level and velocity.y as the half size: the triangle's tip sits
    // h below the centre and its base h above, 2h wide.
    float g = p->velocity.x, h = p->velocity.y;
    glColor3f(g, g, g);
    glTexCoord2f(0.5f, -0.8f);
    glVertex4f(c.x, c.y - h, c.z, c.w);
    glTexCoord2f(1.388f, 1.0f);
    glVertex4f(c.x + h, c.y + h, c.z, c.w);
    glTexCoord2f(-0.388f, 1.0f);
    glVertex4f(c.x - h, c.y + h, c.z, c.w);
  }
  glEnd();
  klXformPop();
}

void klPolyDrawEmitterSprite(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  const EmitterDraw d = drawState(scene, e, gob);
  if (e->liveCount <= 0) return;
  // One sprite at the object itself. Trails draw at the end size and colour (t = 1); otherwise t
  // is carry over life, and spread picks the cell.
  float t = e->updateType == KL_EMIT_TRAIL ? 1 : e->life != 0 ? e->carry / e->life : 0;
  glBegin(GL_QUADS);
  colourAt(e, t);
  screenSprite(d, toEye(klPolyGetDrawMatrix(), gob->position), sizeAt(e, t), e->spread);
  glEnd();
}

void klPolyDrawPlaneParticles(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  const EmitterDraw d = drawState(scene, e, gob);
  // Styles 7 and 8 lie flat on the ground; the other plane styles lie in the object's X and Y
  // axes.
  bool local = localParticles(e), ground = e->drawStyle == 7 || e->drawStyle == 8;
  klMatrix placed;
  const klMatrix* m = klPolyGetDrawMatrix();
  if (local) {
    pushPlacement(d, &placed);
    m = &placed;
  }
  fvector ax = {1, 0, 0}, ay = {0, 1, 0};
  // Local particles keep unit axes because the placement matrix already rotates them; world
  // particles take the object's own X and Y axes.
  if (!local) {
    QuatXDir(&ax, &gob->orientation);
    QuatYDir(&ay, &gob->orientation);
  }
  if (inView(d, m, false)) {
    // Ground squares of local particles are laid out in the world.
    const klMatrix* corners = ground ? cameraView(d) : m;
    glBegin(GL_QUADS);
    eachLive(e, [&](const klParticle* p, int index) {
      float t = fraction(e, p, index), s = sizeAt(e, t);
      fvector c = p->position, q[4];
      if (ground) {
        // A local ground particle is moved into the world by the object's orientation and
        // position, then laid out on world X and Y at its height.
        if (local) {
          QuatRotateVector(&c, &gob->orientation);
          VectorAdd(&c, &gob->position);
        }
        const float sign[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int k = 0; k < 4; k++) q[k] = {c.x + sign[k][0] * s, c.y + sign[k][1] * s, c.z};
      } else {
        const float sign[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int k = 0; k < 4; k++)
          q[k] = {c.x + (ax.x * sign[k][0] + ay.x * sign[k][1]) * s, c.y + (ax.y * sign[k][0] + ay.y * sign[k][1]) * s,
                  c.z + (ax.z * sign[k][0] + ay.z * sign[k][1]) * s};
      }
      Eye eye[4];
      for (int k = 0; k < 4; k++) eye[k] = toEye(corners, q[k]);
      colourAt(e, t);
      spriteQuad(d, eye, p->cell);
    });
    glEnd();
  }
  if (local) klXformPop();
}

void klPolyDrawTrail(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  const EmitterDraw d = drawState(scene, e, gob);
  // Trail positions are taken as world positions and sent through the camera view.
  const klMatrix* view = cameraView(d);
  if (!inView(d, view, false)) return;
  const klParticle* prev = nullptr;
  glBegin(GL_QUADS);
  eachLive(e, [&](const klParticle* p, int index) {
    // The first particle only becomes prev; each later one draws a quad joining it to the previous
    // one.
    if (prev) {
      Eye a = toEye(view, prev->position), b = toEye(view, p->position);
      float tb = fraction(e, p, index), ta = fraction(e, prev, index - 1), s = sizeAt(e, tb);
      // dir points in screen x and y from b to a, scaled to the size s; (nx, ny) is perpendicular
      // to it. The quad runs s past both ends and s to each side.
      fvector dir = {a.x - b.x, a.y - b.y, 0};
      VectorMul(VectorNormalize(&dir), s);
      float nx = -dir.y, ny = dir.x;
      float sign = a.x <= 0 ? 1 : -1;  // which way round the corners go
      float u, v;
      // The cell comes from the newer particle. u runs along the segment and v across it; each end
      // takes its own colour, and w is sent as 1.
      cellOf(d, p->cell, &u, &v);
      const struct {
        const Eye* at;
        float along, across, t, s, tv;
      } corners[4] = {{&b, -1, sign, tb, u + d.du, v - d.dv},
                      {&b, -1, -sign, tb, u + d.du, v},
                      {&a, 1, -sign, ta, u, v},
                      {&a, 1, sign, ta, u, v - d.dv}};
      for (const auto& c : corners) {
        colourAt(e, c.t);
        glTexCoord2f(c.s, c.tv);
        glVertex4f(c.at->x + c.along * dir.x + c.across * nx, c.at->y + c.along * dir.y + c.across * ny, c.at->z, 1);
      }
    }
    prev = p;
  });
  glEnd();
}

void klPolyDrawEmitter(KLSCENE* scene, KLGOB* gob) {
  klEmitter* e = gob ? gob->emitter : nullptr;
  KLGOB* camera = scene ? scene->renderCamera : nullptr;
  // Nothing is drawn without an active, visible emitter and a rendering camera.
  if (!e || !e->active || !e->visible || !camera || !camera->camera) return;
  klPolySetWorldMatrix(scene);
  ztCullDisable();
  // Alphas are scaled by transparency only while drawing and restored at the end: alpha 0.8 with
  // transparency 0.5 draws at 0.4.
  float startAlpha = e->startColour.a, endAlpha = e->endColour.a;
  e->startColour.a *= e->transparency;
  e->endColour.a *= e->transparency;
  EmitterDraw d = drawState(scene, e, gob);
  klTextureBind(d.texture, d.mode);
  // A head trail pins slot 0 to the object's current position before each draw.
  if (e->updateType == KL_EMIT_HEAD_TRAIL && e->particles && e->capacity >= 0) e->particles[0].position = gob->position;
  switch (e->drawStyle) {
    case 0: klPolyDrawParticles(scene, e, gob); break;
    case 1: klPolyDrawCameraParticles(scene, e); break;
    case 2: klPolyDrawEmitterSprite(scene, e, gob); break;
    case 3:
    case 4:
    case 7:
    case 8: klPolyDrawPlaneParticles(scene, e, gob); break;
    case 5:
    case 6: klPolyDrawTrail(scene, e, gob); break;
    // Unknown styles draw nothing, but alphas and culling are still restored.
    default: break;
  }
  e->startColour.a = startAlpha;
  e->endColour.a = endAlpha;
  ztCullEnable();
}

void klPolyDrawShatter(KLSCENE* scene, KLGOB* gob, klModelData* md, int slot, int mode) {
  klSlotInstance* si = klGobGMGetSlot(gob, slot);
  KLGOB* camera = scene ? scene->renderCamera : nullptr;
  // Needs a slot instance with pieces, a slot inside the model and a rendering camera.
  if (!md || !si || !si->pieces || slot >= md->slotCount || !camera || !camera->camera) return;
  // With hardware transform each piece's matrix is loaded into GL and raw corners are sent;
  // otherwise corners are transformed on the processor.
  bool gl = ztGetVideoUseTandL() != 0;
  klTextureBind(md->slotTextures[slot], mode);
  ztCullDisable();
  for (int k = 0; k < si->pieceCount; k++) {
    const klShatterPiece* p = &si->pieces[k];
    quaternion spin;
    QuatFromAxisAngle(&spin, &p->spinAxis, p->spinAngle);
    klMatrix m;
    klXformPush(klPolyGetDrawMatrix());
    // Each piece is placed at its centre, spun by spinAngle about spinAxis, on top of the draw
    // matrix.
    klXformPlace(&p->centre, &spin);
    klXformGetMatrix(&m);
    if (gl) glLoadMatrixf(m.m);
    glBegin(GL_TRIANGLES);
    for (int c = 0; c < 3; c++) {
      glColor4ubv(p->colours[c]);
      glTexCoord2f(p->uv[c][0], p->uv[c][1]);
      if (gl) {
        glVertex3f(p->corners[c].x, p->corners[c].y, p->corners[c].z);
      } else {
        Eye v = toEye(&m, p->corners[c]);
        glVertex4f(v.x, v.y, v.z, v.w);
      }
    }
    glEnd();
    klXformPop();
  }
  // Restores the camera view in GL after the per-piece matrices.
  if (gl) glLoadMatrixf(camera->camera->view.m);
}
