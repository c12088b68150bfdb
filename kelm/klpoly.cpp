#include "kelm/klpoly.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "gls/glsgl.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/kllight.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"
#include "zent/ztvideo.h"


int g_userealshadows;
static struct {
  klList deferred;       // of KLGOB*, each once
  klMatrix model;        // model to world of the object or slot placed last
  klMatrix inverse;      // world to model
  klMatrix eye;          // camera view x model matrix
  klMatrix draw;         // what processor-side vertices are sent through
  klMatrix camera;       // the camera view
} kp;

namespace {

enum Routine { SOFT, LIT, WORLD };

const fvector kRed = {1, 0, 0}, kWhite = {1, 1, 1};

// One model being drawn for one camera.
struct ModelDraw {
  KLSCENE* scene;
  KLGOB* gob;
  klModelInstance* in;
  klModelData* md;
  KLGOB* cameraGob;
  klCamera* camera;
  int pass;
  Routine routine;
  bool world;
  int boxFlag;    // of the whole-model test: 0 wholly inside
  int baseDepth;  // transform depth on entry
};

void vertex4(const klMatrix* m, const fvector* p) {
  float v[4] = {p->x, p->y, p->z, 1};
  MatrixTransformPoints(m, v, 1);
  glVertex4f(v[0], v[1], v[2], v[3]);
}

void takePlacement(ModelDraw& d) {
  klPolyTakePlacement();
  klPolySetModelMatrix(&kp.model, d.scene);
}

int slotsOf(const ModelDraw& d) { return d.in->slotCount < d.md->slotCount ? d.in->slotCount : d.md->slotCount; }

void endModel(ModelDraw& d) { klXformPopN(klXformGetDepth() - d.baseDepth); }

// A visible, built model and the rendering camera.
bool findModel(ModelDraw& d) {
  klModelInstance* in = d.gob->model;
  if (!in || !(in->flags & KL_INST_VISIBLE)) return false;
  if (!in->slots && !klGobGMBuildIfLoaded(d.gob)) return false;
  d.in = in;
  d.md = in->model ? (klModelData*)in->model->object : nullptr;
  d.cameraGob = d.scene->renderCamera;
  d.camera = d.cameraGob ? d.cameraGob->camera : nullptr;
  return d.md && d.camera && in->slots;
}

// World models are in world space; objects are placed on a level of their own.
void placeModel(ModelDraw& d) {
  d.world = d.md->header->worldModel != 0;
  d.baseDepth = klXformGetDepth();
  if (d.world) {
    MatrixIdentity(&kp.model);
    MatrixIdentity(&kp.inverse);
    klPolySetWorldMatrix(d.scene);
  } else {
    klXformPush(nullptr);
    klXformLoadIdentity();
    klXformPlace(&d.gob->position, &d.gob->orientation);
    takePlacement(d);
  }
}

// Steps shared by the three routines up to the slots: visibility, the
// placement, the whole-model cull and the model's wire box.
bool beginModel(ModelDraw& d) {
  if (!findModel(d)) return false;
  klModelInstance* in = d.in;
  in->flags |= KL_INST_DRAWN;
  placeModel(d);
  const klMatrix* toEye = d.world ? &d.camera->view : &kp.eye;
  int outside = klXformCullBox(&in->boxMin, &in->boxMax, toEye, &d.boxFlag);
  // Shadow meshes of a model out of view may still cast into it.
  if (outside && (d.routine == WORLD || !(in->flags & KL_INST_SHADOW_MESHES))) {
    in->flags &= (uint16_t)~KL_INST_DRAWN;
    endModel(d);
    return false;
  }
  if (d.scene->boundingBoxes) {
    glLineWidth(3);
    klDrawDebugBox(&in->boxMin, &in->boxMax, &kRed);
  }
  return true;
}

// The slot's placement on top of its parent's; the pop count closes the
// levels that end with this slot (never the object's own).
void placeSlot(ModelDraw& d, const klModSlot* s, const klSlotInstance* si) {
  if (klXformGetDepth() < KL_XFORM_DEPTH) {
    klXformPush(nullptr);
    klXformPlace(&si->position, &si->rotation);
  }
  takePlacement(d);
  int open = klXformGetDepth() - d.baseDepth - 1;
  klXformPopN(s->pops < open ? s->pops : open);
}

bool drawable(const ModelDraw& d, const klModSlot* s, const klSlotInstance* si) {
  bool shown = (si->flags & KL_SLOT_VISIBLE) || (d.routine == SOFT && d.scene->drawHiddenSlots);
  return s->hidden == 0 && shown && s->forceHidden == 0;
}

// Slots that would cover less than a hundredth of the viewport's width.
bool tooSmall(const ModelDraw& d, const klModSlot* s) {
  fvector c = s->centre;
  if (!d.world) MatrixTransformPoint(&kp.model, &c, &c);
  return klPolySphereTooSmall(&c, s->radius, d.cameraGob);
}

// Whether the pass draws the slot now; the first pass defers the object
// of a slot that blends.
bool inPass(ModelDraw& d, const klSlotInstance* si, ztResourceRecord* texture, int blend) {
  bool blends = blend == ZT_BLEND_ALPHA || blend == ZT_BLEND_ADDITIVE;
  if (d.pass == KL_PASS_FIRST) {
    if (!blends && si->values[3] * d.in->transparency == 1.0f) return true;
    klListAppendUnique(&kp.deferred, (klListItem)d.gob, ZT_HERE);
    return false;
  }
  if (d.pass == KL_PASS_DEFERRED)
    return si->values[3] != 1.0f || d.in->transparency != 1.0f || (texture && blends);
  return true;
}

// A shadow-mesh slot casts from the first selected light that may cast.
void castShadow(ModelDraw& d, int slot) {
  if (!d.camera->lightsOn || !d.scene->shadows) return;
  for (int i = 0; i < klLightSelectedCount(); i++) {
    auto* lg = klLightSelectedGob(i);
    KLGOBLIGHT* l = lg->light;
    if (!l->castsShadows || l->type == KL_LIGHT_DIRECTIONAL) continue;
    if (Distance(&lg->position, &d.gob->position) <= d.md->header->radius) continue;
    klLightToModel(d.gob, lg);
    klPolyDrawShadow(d.scene, d.gob, d.md, slot, lg);
    return;
  }
}

// In the OpenGL routines the model-view holds the camera view (and the
// eye matrix per object slot), while debug boxes go through the draw
// matrix themselves.
void slotBox(const ModelDraw& d, const klModSlot* s) {
  if (!d.scene->boundingBoxes) return;
  glLineWidth(1);
  if (d.routine != SOFT) {
    glPushMatrix();
    glLoadIdentity();
  }
  klDrawDebugBox(&s->boxMin, &s->boxMax, &kWhite);
  if (d.routine != SOFT) glPopMatrix();
}

// --- the OpenGL routines

void litStrips(const ModelDraw& d, const klModSlot* s, bool withNormals) {
  for (int k = 0; k < s->stripCount; k++) {
    const klModStrip* st = &d.md->strips[s->firstStrip + k];
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j < st->vertexCount; j++) {
      const klModVertex* v = &d.md->vertices[st->firstVertex + j];
      glTexCoord2f(v->u, v->v);
      if (withNormals) {
        glNormal3f(v->normal8[0] / 127.0f, v->normal8[1] / 127.0f, v->normal8[2] / 127.0f);
        glColor3ub(v->colour[0], v->colour[1], v->colour[2]);
      }
      glVertex3f(v->position.x, v->position.y, v->position.z);
    }
    glEnd();
  }
}

void drawLitSlot(ModelDraw& d, int i, const klModSlot* s, const klSlotInstance* si) {
  if (d.routine == LIT) glLoadMatrixf(kp.eye.m);
  if (d.routine == WORLD && d.md->header->radius >= klSlotLightRadius) {
    klLightSelect(d.gob, d.md, i, &d.scene->lightList);
    klPolySetGLLights();
  }
  float alpha = si->values[3] * d.in->transparency, f = si->values[2];
  const klVec4& c = si->colour;
  if (f <= 0) {
    const GLfloat diffuse[4] = {c.r, c.g, c.b, alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    litStrips(d, s, true);
  } else {
    glDisable(GL_LIGHTING);
    glColor4f(c.r * f, c.g * f, c.b * f, alpha);
    litStrips(d, s, false);
    glEnable(GL_LIGHTING);
  }
}

// --- the processor routine

struct SoftSlot {
  const ModelDraw* d;
  const klModSlot* s;
  int index;
  bool textured, perVertex;
  fvector eye;  // the camera in model space
  float alpha;
};

void softVertex(const SoftSlot& ss, const klModVertex* v) {
  const ModelDraw& d = *ss.d;
  const klSlotInstance* si = &d.in->slots[ss.index];
  fvector c;
  float f = si->values[2];
  if (f <= 0) {
    if (d.world)
      VectorSet(&c, v->colour[0] / 255.0f, v->colour[1] / 255.0f, v->colour[2] / 255.0f);
    else
      VectorSet(&c, 0, 0, 0);
    if (ss.perVertex) klPolyPrepareLights(d.gob, ss.index, &v->position);
    fvector n = {v->normal8[0] / 127.0f, v->normal8[1] / 127.0f, v->normal8[2] / 127.0f};
    klPolyLightVertex(&c, &n);
  } else {
    VectorSet(&c, f, f, f);
  }
  glColor4f(c.x * si->colour.r, c.y * si->colour.g, c.z * si->colour.b, ss.alpha);
  if (ss.textured) glTexCoord2f(v->u, v->v);
  klPolyVertexModel(&v->position);
}

bool backFacing(const SoftSlot& ss, const klModVertex* v) {
  fvector toEye = ss.eye;
  VectorSub(&toEye, &v->position);
  fvector n = {v->normal[0] / 32767.0f, v->normal[1] / 32767.0f, v->normal[2] / 32767.0f};
  return VectorDot(&toEye, &n) < 0;
}

void beginSoftStrip(const ModelDraw& d) {
  if (d.scene->wireframe) {
    glLineWidth(2);
    ztDisableTexturing();
    glBegin(GL_LINE_LOOP);
  } else {
    glBegin(GL_TRIANGLE_STRIP);
  }
}

// Strips without their back-facing runs. w holds the facing of the last
// three vertices (bit 2 the newest, set when back-facing): a triangle of
// three back-facing vertices is dropped, a strip restarts at the first
// front-facing vertex after such a run (one vertex earlier at an odd
// index, so that its triangles keep their winding) and ends after the
// second back-facing vertex that follows a front-facing one.
void softStrip(const SoftSlot& ss, const klModStrip* st) {
  const ModelDraw& d = *ss.d;
  const klModVertex* v = &d.md->vertices[st->firstVertex];
  if (ss.s->twoSided) {
    beginSoftStrip(d);
    for (int j = 0; j < st->vertexCount; j++) softVertex(ss, &v[j]);
    glEnd();
    return;
  }
  bool open = false;
  unsigned w = 7;
  for (int j = 0; j < st->vertexCount; j++) {
    w = (w >> 1) | (backFacing(ss, &v[j]) ? 4u : 0u);
    if (w == 7) continue;
    if (w == 3) {
      beginSoftStrip(d);
      open = true;
      if (j & 1) {
        softVertex(ss, &v[j - 1]);
        w = 0;
      }
    }
    softVertex(ss, &v[j]);
    if (w == 6) {
      glEnd();
      open = false;
    }
  }
  if (open) glEnd();
}

void drawSoftSlot(ModelDraw& d, int i, const klModSlot* s, const klSlotInstance* si, ztResourceRecord* texture) {
  SoftSlot ss = {&d, s, i, texture != nullptr, s->radius >= klSlotLightRadius, d.cameraGob->position,
                 si->values[3] * d.in->transparency};
  if (!d.world) MatrixTransformPoint(&kp.inverse, &ss.eye, &ss.eye);
  if (!ss.perVertex) klPolyPrepareLights(d.gob, i, &s->centre);
  for (int k = 0; k < s->stripCount; k++) softStrip(ss, &d.md->strips[s->firstStrip + k]);
}

// The lights of a slot on the processor path: the model's selection
// brought into the slot's space, or a selection of its own for a large
// model.
void softLights(ModelDraw& d, int i) {
  if (d.md->header->radius < klSlotLightRadius) {
    for (int k = 0; k < klLightSelectedCount(); k++) klLightToModel(d.gob, klLightSelectedGob(k));
  } else {
    klLightSelect(d.gob, d.md, i, &d.scene->lightList);
  }
}

// --- the slot loop shared by the three routines

void drawSlots(ModelDraw& d) {
  const klMatrix* toEye = d.world ? &d.camera->view : &kp.eye;
  for (int i = 0; i < slotsOf(d); i++) {
    const klModSlot* s = &d.md->slots[i];
    const klSlotInstance* si = &d.in->slots[i];
    bool show = drawable(d, s, si);
    if (!d.world) {
      if (d.routine == LIT && !show && s->pops == 1) continue;
      placeSlot(d, s, si);
    }
    if (!show) continue;
    bool castsOnly = s->shadowMesh && d.routine != WORLD;
    if (d.boxFlag != 0 && !castsOnly && klXformCullBox(&s->boxMin, &s->boxMax, toEye, nullptr)) continue;
    if (tooSmall(d, s)) continue;
    ztResourceRecord* texture = d.md->slotTextures[i];
    int blend = klTextureGetBlend(texture);
    if (!inPass(d, si, texture, blend)) continue;
    if (si->pieceCount == -1) continue;
    int mode = d.pass == KL_PASS_DEFERRED && (blend == ZT_BLEND_OPAQUE || blend == ZT_BLEND_ALPHA_TEST) ? 1 : -1;
    if (si->pieceCount > 0) {
      if (d.routine != SOFT) glDisable(GL_LIGHTING);
      klPolyDrawShatter(d.scene, d.gob, d.md, i, mode);
      if (d.routine != SOFT) glEnable(GL_LIGHTING);
      continue;
    }
    klTextureBind(texture, mode);
    if (s->twoSided)
      ztCullDisable();
    else
      ztCullEnable();
    if (d.routine == SOFT) softLights(d, i);
    if (castsOnly) {
      castShadow(d, i);
      continue;
    }
    if (d.routine == SOFT)
      drawSoftSlot(d, i, s, si, texture);
    else
      drawLitSlot(d, i, s, si);
    slotBox(d, s);
  }
}

void drawModel(KLSCENE* scene, KLGOB* gob, int pass, Routine routine) {
  ModelDraw d = {};
  d.scene = scene;
  d.gob = gob;
  d.pass = pass;
  d.routine = routine;
  if (!beginModel(d)) return;
  bool wholeModelLights = routine == LIT || d.md->header->radius < klSlotLightRadius;
  if (routine != SOFT) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(d.camera->view.m);
    glEnable(GL_LIGHTING);
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
  }
  if (wholeModelLights) {
    klLightSelect(gob, d.md, -1, &scene->lightList);
    if (routine != SOFT) klPolySetGLLights();
  }
  drawSlots(d);
  if (routine != SOFT) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_LIGHTING);
  }
  endModel(d);
}

}  // namespace

int klPolySphereTooSmall(const fvector* centre, float radius, KLGOB* cameraGob) {
  if (klProjectionKind != KL_PROJ_PERSPECTIVE || !cameraGob || !cameraGob->camera) return 0;
  float p[4] = {radius, 0, Distance(centre, &cameraGob->position), 1};
  klXformProject(p, 1);
  return p[3] != 0 && -(p[0] / p[3]) * cameraGob->camera->viewport[2] < 0.01f;
}

void klPolyhedronInit(void) { klListClear(&kp.deferred, ZT_HERE); }

void klPolyhedronShutdown(void) { klListFree(&kp.deferred, ZT_HERE); }

void klPolyDrawGob(KLSCENE* scene, KLGOB* gob, int pass) {
  if (!scene || !gob || !gob->model) return;
  if (!ztGetVideoUseTandL())
    drawModel(scene, gob, pass, SOFT);
  else if (klGobGMIsWorldModel(gob))
    drawModel(scene, gob, pass, WORLD);
  else
    drawModel(scene, gob, pass, LIT);
}

void klPolyDrawDeferred(KLSCENE* scene) {
  for (int i = 0; i < kp.deferred.count; i++) klPolyDrawGob(scene, (KLGOB*)klListGet(&kp.deferred, i), KL_PASS_DEFERRED);
  klListClear(&kp.deferred, ZT_HERE);
}

static const klMatrix* klPolyView(KLSCENE* scene) {
  KLGOB* c = scene ? scene->renderCamera : nullptr;
  return c && c->camera ? &c->camera->view : nullptr;
}

void klPolySetModelMatrix(const klMatrix* placement, KLSCENE* scene) {
  const klMatrix* view = klPolyView(scene);
  if (!view) return;
  MatrixMul(&kp.eye, view, placement);
  kp.draw = kp.eye;
  kp.camera = *view;
}

void klPolySetWorldMatrix(KLSCENE* scene) {
  const klMatrix* view = klPolyView(scene);
  if (!view) return;
  kp.draw = kp.camera = *view;
}

const klMatrix* klPolyGetModelMatrix(void) { return &kp.model; }
const klMatrix* klPolyGetModelInverse(void) { return &kp.inverse; }
const klMatrix* klPolyGetDrawMatrix(void) { return &kp.draw; }
void klPolySetDrawMatrix(const klMatrix* m) { kp.draw = *m; }
void klPolyTakePlacement(void) {
  klXformGetMatrix(&kp.model);
  klXformGetInverse(&kp.inverse);
}
int klPolyDeferredCount(void) { return kp.deferred.count; }
KLGOB* klPolyDeferredGob(int i) { return (KLGOB*)klListGet(&kp.deferred, i); }

void klPolyVertexModel(const fvector* p) { vertex4(&kp.draw, p); }
void klPolyVertexWorld(const fvector* p) { vertex4(&kp.camera, p); }

void klPolyVertexXYZ(float x, float y, float z) {
  fvector p = {x, y, z};
  klPolyVertexModel(&p);
}

void klPolySetGLLights(void) {
  for (int i = 0; i < 8; i++) glDisable(GL_LIGHT0 + i);
  for (int i = 0; i < klLightSelectedCount() && i < 8; i++) {
    auto* lg = klLightSelectedGob(i);
    KLGOBLIGHT* l = lg->light;
    GLenum id = GL_LIGHT0 + i;
    glEnable(id);
    if (l->type != KL_LIGHT_POINT && l->type != KL_LIGHT_DIRECTIONAL) continue;
    const GLfloat position[4] = {lg->position.x, lg->position.y, lg->position.z,
                                 l->type == KL_LIGHT_POINT ? 1.0f : 0.0f};
    const GLfloat diffuse[4] = {l->colour.x, l->colour.y, l->colour.z, 1};
    glLightfv(id, GL_POSITION, position);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightf(id, GL_QUADRATIC_ATTENUATION, 9 / (2 * l->radius * l->radius));
  }
}

void klPolyPrepareLights(KLGOB*, int, const fvector* point) {
  for (int i = 0; i < klLightSelectedCount(); i++) {
    auto* l = klLightSelectedLight(i);
    if (l->type == KL_LIGHT_POINT) {
      fvector v = l->position;
      VectorSub(&v, point);
      float len = VectorLength(&v), k = len * l->reciprocalRadius;
      if (k >= 1 || len == 0) {
        l->lightIntensity = 0;
        continue;
      }
      l->lightDirection = *VectorMul(&v, 1 / len);
      l->lightIntensity = (1 - k) * l->workBrightness;
    } else if (l->type == KL_LIGHT_DIRECTIONAL) {
      l->lightDirection = l->position;
      l->lightIntensity = l->workBrightness;
    }
  }
}

void klPolyLightVertex(fvector* colour, const fvector* normal) {
  for (int i = 0; i < klLightSelectedCount(); i++) {
    auto* l = klLightSelectedLight(i);
    float f = VectorDot(&l->lightDirection, normal) * l->lightIntensity;
    if (f <= 0) continue;
    if (f > 1) f = 1;
    fvector add = l->colour;
    VectorAdd(colour, VectorMul(&add, f));
  }
}

void klDrawDebugBox(const fvector* mn, const fvector* mx, const fvector* colour) {
  glDisable(GL_BLEND);
  ztDisableTexturing();
  glColor3f(colour->x, colour->y, colour->z);
  for (float z : {mn->z, mx->z}) {
    glBegin(GL_LINE_LOOP);
    klPolyVertexXYZ(mn->x, mn->y, z);
    klPolyVertexXYZ(mx->x, mn->y, z);
    klPolyVertexXYZ(mx->x, mx->y, z);
    klPolyVertexXYZ(mn->x, mx->y, z);
    glEnd();
  }
  glBegin(GL_LINES);
  for (int i = 0; i < 4; i++) {
    float x = i & 1 ? mx->x : mn->x, y = i & 2 ? mx->y : mn->y;
    klPolyVertexXYZ(x, y, mn->z);
    klPolyVertexXYZ(x, y, mx->z);
  }
  glEnd();
  ztEnableTexturing();
}

// --- projected shadows

namespace {

// Moves a along the line towards b onto the plane z = height; false when
// the line runs parallel to it.
bool ontoPlane(fvector* a, const fvector& b, float height) {
  float dz = b.z - a->z;
  if (dz == 0) return false;
  float t = (height - a->z) / dz;
  a->x += (b.x - a->x) * t;
  a->y += (b.y - a->y) * t;
  a->z = height;
  return true;
}

fvector farPoint(const fvector& light, const fvector& p, float reach) {
  fvector v = p;
  VectorSub(&v, &light);
  VectorMul(VectorNormalize(&v), reach);
  return *VectorAdd(&v, &light);
}

struct TreeHit {
  const klBspNode* tree;
  fvector point, normal;
};

bool hitTree(const klBspNode* tree, const fvector& from, const fvector& to, TreeHit* hit) {
  const fvector none = {0, 0, 0};
  hit->tree = tree;
  return klBumpSegmentBSP(tree, 1, &from, &to, &hit->point, &none, &hit->normal) != 0;
}

// The nearest hit over the trees of the scene's world models: each hit
// shortens the segment for the trees after it.
bool nearestTreeHit(KLSCENE* scene, const fvector& from, fvector to, TreeHit* hit) {
  bool any = false;
  for (int i = 0; i < scene->worldModels.count; i++) {
    const klBspNode* tree = klBumpTreeOf((KLGOB*)klListGet(&scene->worldModels, i));
    TreeHit h;
    if (!tree || !hitTree(tree, from, to, &h)) continue;
    to = h.point;
    *hit = h;
    any = true;
  }
  return any;
}

// One plane: the normals equal and the points at one distance along them
// (two parallel floors of a step have equal normals).
bool onePlane(const TreeHit& a, const TreeHit& b) {
  const fvector& n = a.normal;
  if (!(n.x == b.normal.x && n.y == b.normal.y && n.z == b.normal.z)) return false;
  fvector gap = b.point;
  VectorSub(&gap, &a.point);
  return fabsf(VectorDot(&gap, &n)) < 1e-3f;
}

void shadowVertex(const TreeHit& h, const fvector& normal) {
  fvector p = normal;
  VectorAdd(VectorMul(&p, 0.02f), &h.point);
  if (ztGetVideoUseTandL())
    glVertex3f(p.x, p.y, p.z);
  else
    klPolyVertexWorld(&p);
}

bool validEdge(const klHull* hull, const klHullEdge& e) {
  for (int k = 0; k < 2; k++)
    if (e.normal[k] < 0 || e.normal[k] >= hull->normalCount || e.vertex[k] < 0 || e.vertex[k] >= hull->vertexCount)
      return false;
  return true;
}

// The triangles of the silhouette edges, fanned from the first edge's
// start, in world space.
void shadowFan(KLSCENE* scene, KLGOB* caster, const klHull* hull, const fvector& light, float reach, bool real) {
  bool anchored = false;
  fvector anchor, anchorFar;
  for (int i = 0; i < hull->edgeCount; i++) {
    const klHullEdge& e = hull->edges[i];
    if (!validEdge(hull, e) || hull->normalValues[e.normal[0]] == hull->normalValues[e.normal[1]]) continue;
    fvector p = hull->vertices[e.vertex[0]], q = hull->vertices[e.vertex[1]];
    if (!anchored) {
      anchor = p;
      anchorFar = farPoint(light, p, reach);
      anchored = true;
    }
    fvector pts[6] = {p, q, farPoint(light, p, reach), farPoint(light, q, reach), anchor, anchorFar};
    for (fvector& v : pts) MatrixTransformPoint(&kp.model, &v, &v);
    float base = caster->position.z;
    if (!real && !(ontoPlane(&pts[0], pts[2], base) && ontoPlane(&pts[1], pts[3], base) && ontoPlane(&pts[4], pts[5], base)))
      continue;
    TreeHit hp, hq, ha;
    if (!nearestTreeHit(scene, pts[0], pts[2], &hp)) continue;
    if (!hitTree(hp.tree, pts[1], pts[3], &hq) || !hitTree(hp.tree, pts[4], pts[5], &ha)) continue;
    // In the light's own mode all three points must lie on one plane.
    if (real && !(onePlane(hp, hq) && onePlane(hp, ha))) continue;
    for (const TreeHit* h : {&hp, &hq, &ha}) shadowVertex(*h, hp.normal);
  }
}

}  // namespace

void klPolyDrawShadow(KLSCENE* scene, KLGOB* caster, klModelData* md, int slot, KLGOB* lg) {
  KLGOBLIGHT* l = lg ? lg->light : nullptr;
  if (!scene || !caster || !md || !l || l->type != KL_LIGHT_POINT || slot < 0 || slot >= md->slotCount) return;
  const klHull* hull = md->slotHulls ? md->slotHulls[slot] : nullptr;
  const klMatrix* view = klPolyView(scene);
  if (!hull || !hull->normalValues || !view) return;
  bool real = g_userealshadows != 0;
  fvector light = l->position;
  float reach = l->radius;
  if (!real) {
    light = caster->position;
    light.z += 50;
    MatrixTransformPoint(&kp.inverse, &light, &light);
    reach = 100;
  }
  fvector d = light;
  VectorSub(&d, &md->slots[slot].centre);
  if (VectorLength(&d) == 0) return;   // no direction to light the faces by
  VectorNormalize(&d);
  for (int f = 0; f < hull->normalCount; f++) hull->normalValues[f] = VectorDot(&d, &hull->normals[f]) > 0 ? 1.0f : 0.0f;
  ztCullDisable();
  // Black and opaque whatever the drawing before left on.
  GLboolean lit = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  klTextureBind(nullptr, ZT_BLEND_OPAQUE);
  glEnable(GL_DEPTH_TEST);
  glColor3f(0, 0, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (ztGetVideoUseTandL())
    glLoadMatrixf(view->m);
  else
    glLoadIdentity();
  glBegin(GL_TRIANGLES);
  shadowFan(scene, caster, hull, light, reach, real);
  glEnd();
  glPopMatrix();
  if (lit) glEnable(GL_LIGHTING);
}

// --- slope views

namespace {

// Twenty shades, so that neighbouring triangles stand apart.
void slopeColour(int k, const fvector& n) {
  float s = (float)(k % 20) * 0.025f + 0.25f;
  if (-n.z >= -0.76f)
    glColor3f(0, s, s);   // walls and ceilings
  else
    glColor3f(s, 0, 0);   // floors
}

// The model placed for its debug view: no texture, blending off, vertices
// sent in eye space.
bool beginDebug(ModelDraw& d, KLSCENE* scene, KLGOB* gob) {
  d.scene = scene;
  d.gob = gob;
  d.routine = LIT;   // the hidden-slots switch is the processor path's
  if (!scene || !gob || !findModel(d)) return false;
  placeModel(d);
  klTextureBind(nullptr, -1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  return true;
}

void endDebug(ModelDraw& d) {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  endModel(d);
}

void stripTriangles(const ModelDraw& d, const klModStrip* st, int* k) {
  const klModVertex* v = &d.md->vertices[st->firstVertex];
  glBegin(GL_TRIANGLES);
  for (int j = 0; j + 2 < st->vertexCount; j++) {
    // Odd triangles of a strip turn the other way round.
    const klModVertex* t[3] = {&v[j], &v[j + 1], &v[j + 2]};
    if (j & 1) std::swap(t[0], t[2]);
    fvector n = {t[0]->normal[0] / 32767.0f, t[0]->normal[1] / 32767.0f, t[0]->normal[2] / 32767.0f};
    slopeColour((*k)++, n);
    for (const klModVertex* x : t) klPolyVertexModel(&x->position);
  }
  glEnd();
}

const klModCollGroup* collisionOf(const klModelData* md, const klModSlot* s) {
  if (!md->collGroups || s->collGroup < 0 || s->collGroup >= md->collGroupCount) return nullptr;
  return &md->collGroups[s->collGroup];
}

}  // namespace

void klPolyDrawSlopes(KLSCENE* scene, KLGOB* gob) {
  ModelDraw d = {};
  if (!beginDebug(d, scene, gob)) return;
  const klMatrix* toEye = d.world ? &d.camera->view : &kp.eye;
  int k = 0;
  if (!klXformCullBox(&d.in->boxMin, &d.in->boxMax, toEye, &d.boxFlag)) {
    for (int i = 0; i < slotsOf(d); i++) {
      const klModSlot* s = &d.md->slots[i];
      const klSlotInstance* si = &d.in->slots[i];
      if (!d.world) placeSlot(d, s, si);
      if (!drawable(d, s, si)) continue;
      if (d.boxFlag != 0 && klXformCullBox(&s->boxMin, &s->boxMax, toEye, nullptr)) continue;
      for (int j = 0; j < s->stripCount; j++) stripTriangles(d, &d.md->strips[s->firstStrip + j], &k);
    }
  }
  endDebug(d);
}

void klPolyDrawCollisionSlopes(KLSCENE* scene, KLGOB* gob) {
  ModelDraw d = {};
  if (!beginDebug(d, scene, gob)) return;
  const klModelData* md = d.md;
  int k = 0;
  for (int i = 0; md->collTris && md->collVerts && i < md->slotCount; i++) {
    const klModCollGroup* g = collisionOf(md, &md->slots[i]);
    if (!g || md->slots[i].hidden) continue;
    glBegin(GL_TRIANGLES);
    for (int t = g->firstTri; t >= 0 && t < g->firstTri + g->triCount && t < md->collTriCount; t++) {
      const klModCollTri* tri = &md->collTris[t];
      bool inRange = true;
      for (int32_t index : tri->vertex) inRange = inRange && index >= 0 && index < md->collVertCount;
      if (!inRange) continue;
      slopeColour(k++, tri->normal);
      for (int32_t index : tri->vertex) klPolyVertexModel(&md->collVerts[index]);
    }
    glEnd();
  }
  if (scene->boundingBoxes) {
    glLineWidth(3);
    klDrawDebugBox(&md->header->collMin, &md->header->collMax, &kRed);
    glLineWidth(1);
    for (int i = 0; i < md->slotCount; i++) {
      const klModCollGroup* g = collisionOf(md, &md->slots[i]);
      if (g && !md->slots[i].hidden) klDrawDebugBox(&g->boxMin, &g->boxMax, &kWhite);
    }
  }
  endDebug(d);
}
