/*
 * Keeps each object's light component, chooses the lights that reach a model or slot, brings them
 * into the space of the model being drawn, and draws lens flares. klLightSelect refills two
 * parallel module lists with the chosen objects and their components, and the renderer reads them
 * back by index until the next selection. Through klLightToModel it writes each chosen light's
 * working fields. klLightDrawFlare projects a light through the rendering camera, tests it against
 * the view and a line of sight, moves its fade, and draws the flare elements and, for flash
 * lights, the scene's fade colour. klLightInit empties the lists and klLightShutdown frees them.
 */
#include "kelm/kllight.h"

#include <cmath>
#include <cstring>

#include "gls/glsgl.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/kloverlay.h"
#include "kelm/klpoly.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

float klSlotLightRadius = 4.0f;
// The lights of the last klLightSelect: their objects and, in the same
// order, their light components.
static struct {
  // Same length and order as lights: entry i of each list belongs to the same light.
  klList gobs;
  klList lights;
} ks;

int klLightSelectedCount(void) { return ks.gobs.count; }
KLGOB* klLightSelectedGob(int i) { return (KLGOB*)klListGet(&ks.gobs, i); }
KLGOBLIGHT* klLightSelectedLight(int i) { return (KLGOBLIGHT*)klListGet(&ks.lights, i); }

void klLightInit(void) {
  klListClear(&ks.gobs, ZT_HERE);
  klListClear(&ks.lights, ZT_HERE);
  // Reset to the default that its definition gives.
  klSlotLightRadius = 4.0f;
}

void klLightShutdown(void) {
  klListFree(&ks.gobs, ZT_HERE);
  klListFree(&ks.lights, ZT_HERE);
}

KLGOBLIGHT* klGobGLCreate(void) {
  auto* l = (KLGOBLIGHT*)ZT_ALLOC(sizeof(KLGOBLIGHT), 0);
  if (!l) return nullptr;
  // Zeroed first, so the type is point, the light and its flare are off, and affects is 0 (every
  // model).
  memset(l, 0, sizeof *l);
  VectorSet(&l->colour, 1, 1, 1);
  l->radius = 10.0f;
  l->brightness = 0.8f;
  l->flareRay = 1;
  l->castsShadows = 1;
  klListInit(&l->flareElements);
  return l;
}

void klGobGLFree(KLGOB* gob) {
  KLGOBLIGHT* l = gob ? gob->light : nullptr;
  if (!l) return;
  // The light owns its elements, so they are freed before the list.
  for (int i = 0; i < l->flareElements.count; i++) ZT_FREE((void*)klListGet(&l->flareElements, i));
  klListFree(&l->flareElements, ZT_HERE);
  ZT_FREE(l);
  // Cleared so later calls on the object see no light.
  gob->light = nullptr;
}

int klGobGLIsOn(KLGOB* gob) { return gob && gob->light && gob->light->on ? 1 : 0; }
int klGobGLAffects(KLGOB* gob) { return gob && gob->light ? (int)gob->light->affects : 0; }

void klGobGLAddFlare(KLGOB* gob, const char* texture, float size, float position) {
  if (!gob || !gob->light) return;
  auto* e = (klFlareElement*)ZT_ALLOC(sizeof(klFlareElement), 0);
  if (!e) return;
  // A null name gives an element without a texture.
  e->texture = texture ? klTextureFind(texture) : nullptr;
  e->size = size;
  e->position = position;
  klListAppend(&gob->light->flareElements, (klListItem)e, ZT_HERE);
}

klFlareElement* klGobGLFirstFlare(KLGOB* gob) {
  if (!gob || !gob->light) return nullptr;
  // A light with no elements gets a default one (no texture, size 1, at the light), so after this
  // call a first element exists unless the allocation failed.
  if (gob->light->flareElements.count == 0) klGobGLAddFlare(gob, nullptr, 1.0f, 0.0f);
  return (klFlareElement*)klListGet(&gob->light->flareElements, 0);
}

void klLightToModel(KLGOB* gob, KLGOB* lightGob) {
  KLGOBLIGHT* l = lightGob->light;
  // The working brightness restarts from the set brightness on each call.
  l->workBrightness = l->brightness;
  bool world = klGobGMIsWorldModel(gob);
  if (l->type == KL_LIGHT_POINT) {
    l->position = lightGob->position;
    // A world model is drawn in world space, so only other models need the inverse model matrix.
    if (!world) MatrixTransformPoint(klPolyGetModelInverse(), &l->position, &l->position);
  } else if (l->type == KL_LIGHT_DIRECTIONAL) {
    // A directional light stores the direction its orientation's Z axis points, not a place.
    QuatZDir(&l->position, &lightGob->orientation);
    if (!world) {
      klMatrix current;
      klXformGetMatrix(&current);
      // Read transposed, a rigid transform turns a direction back.
      float v[4] = {l->position.x, l->position.y, l->position.z, 1};
      MatrixTransformPointsTransposed(&current, v, 1);
      VectorSet(&l->position, v[0], v[1], v[2]);
    }
  }
}

void klLightSelect(KLGOB* gob, klModelData* md, int slot, klList* lights) {
  klListClear(&ks.gobs, ZT_HERE);
  klListClear(&ks.lights, ZT_HERE);
  // The selection is emptied first, so an early return leaves it empty.
  if (!lights || lights->count == 0 || !gob->model) return;
  bool world = md->header->worldModel != 0;
  fvector centre, boxMin, boxMax;
  float radius;
  if (slot < 0) {
    // For the whole model: a sphere at the box centre whose radius reaches a corner, moved into
    // world space unless the model is a world model.
    boxMin = gob->model->boxMin;
    boxMax = gob->model->boxMax;
    centre = boxMin;
    VectorLerp(&centre, &boxMax, 0.5f);
    radius = Distance(&centre, &boxMax);
    if (!world) {
      QuatRotateVector(&centre, &gob->orientation);
      VectorAdd(&centre, &gob->position);
    }
  } else {
    // For one slot: its stored box, centre and radius, with the centre passed through the current
    // model matrix.
    const klModSlot* s = &md->slots[slot];
    boxMin = s->boxMin;
    boxMax = s->boxMax;
    centre = s->centre;
    radius = s->radius;
    if (!world) MatrixTransformPoint(klPolyGetModelMatrix(), &centre, &centre);
  }
  for (int i = 0; i < lights->count; i++) {
    KLGOB* lg = klGobFromHandle((klGobHandle)klListGet(lights, i));
    KLGOBLIGHT* l = lg ? lg->light : nullptr;
    // A light without reach lights nothing: a radius of 0, or one so small
    // that its reciprocal leaves the float range.
    if (!l || !(l->radius > 0)) continue;
    const float reciprocal = 1 / l->radius;
    if (!std::isfinite(reciprocal)) continue;
    // affects 2 skips world models and 1 skips all others; 0 skips world models only when
    // notOnWorldModels is set.
    if ((l->affects == 2 && world) || (l->affects == 1 && !world) || (l->affects == 0 && world && l->notOnWorldModels))
      continue;
    // Written only for lights that pass the filters above.
    l->reciprocalRadius = reciprocal;
    // A world-space sphere test: a light of radius 10 whose centre is 15 from a model sphere of
    // radius 3 leaves 15 - 10 - 3 = 2 > 0, so it is skipped.
    if (Distance(&lg->position, &centre) - l->radius - radius > 0) continue;
    // Brings the position into model space, where the box test below is made.
    klLightToModel(gob, lg);
    if (!PointInBoxRadius(&boxMin, &boxMax, &l->position, l->radius)) continue;
    klListAppend(&ks.gobs, (klListItem)lg, ZT_HERE);
    klListAppend(&ks.lights, (klListItem)l, ZT_HERE);
  }
}

void klDrawDebugSphere(KLSCENE* scene, const fvector* centre, float radius, const fvector* colour) {
  klMatrix identity;
  MatrixIdentity(&identity);
  klTextureBind(nullptr, -1);
  klPolySetModelMatrix(&identity, scene);
  auto point = [&](int i) {
    float theta = (float)i * 3.14f / 256, phi = (float)i * 3.14f / 8, theta2 = ((float)i / 256) * 3.14f;
    klPolyVertexXYZ(centre->x + radius * cosf(phi) * sinf(theta), centre->y + radius * sinf(phi) * sinf(theta),
                    centre->z + radius * cosf(theta2));
  };
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();   // the points are sent in eye space
  glColor3f(colour->x, colour->y, colour->z);
  glBegin(GL_LINE_LOOP);
  // Each point is paired with the one 16 further on, capped at 256, and all are drawn as one line
  // loop.
  for (int i = 16; i <= 256; i++) {
    point(i);
    point(i + 16 < 256 ? i + 16 : 256);
  }
  glEnd();
  glPopMatrix();
}

void klLightDrawFlareSprite(float x, float y, float size, float r, float g, float b) {
  // The given point is the centre of the square.
  float x0 = x - size / 2, y0 = y - size / 2;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  klOverlayBegin();
  glColor4f(r, g, b, 1);
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    glTexCoord2f(c[0], c[1]);
    glVertex3f(x0 + c[0] * size, y0 + c[1] * size, 0);
  }
  glEnd();
  klOverlayEnd();
}

void klLightDrawFlareElements(KLGOB* lg, const fvector* point, float scale, float w) {
  KLGOBLIGHT* l = lg->light;
  // v points from the light's screen point towards the screen centre, and len is the distance
  // between them.
  fvector v = {-point->x, -point->y, -point->z};
  float len = VectorLength(&v);
  VectorNormalize(&v);
  for (int i = 0; i < l->flareElements.count; i++) {
    auto* e = (klFlareElement*)klListGet(&l->flareElements, i);
    klTextureBind(e->texture, -1);
    // Scaled sizes divide by the clip w, so distant lights draw smaller: size 0.5 at w = 32 gives
    // 1.0.
    float size = l->flareScales ? e->size * 64 / w : e->size;
    // Position 0 puts the element on the light, 1 on the screen centre, and 2 beyond it by the
    // same distance again.
    float along = len * e->position;
    klLightDrawFlareSprite(point->x + v.x * along, point->y + v.y * along, size, scale * l->colour.x,
                           scale * l->colour.y, scale * l->colour.z);
  }
}

void klLightDrawFlare(KLSCENE* scene, KLGOB* lg) {
  KLGOB* camera = scene ? scene->renderCamera : nullptr;
  KLGOBLIGHT* l = lg ? lg->light : nullptr;
  if (!l || !camera || !camera->camera) return;
  // The reach sphere is drawn with the transform pushed and set to identity, then popped.
  if (l->on && scene->lightRadius) {
    klXformPush(nullptr);
    klXformLoadIdentity();
    klDrawDebugSphere(scene, &lg->position, l->radius, &l->colour);
    klXformPop();
  }
  if (l->flareElements.count == 0 || !l->flareOn) return;
  float p[4] = {lg->position.x, lg->position.y, lg->position.z, 1};
  MatrixTransformPoints(&camera->camera->view, p, 1);
  int flag;
  bool culled = klXformCullPoints(p, 1, &flag) != 0;
  // A culled light draws nothing unless it fades and is still visible or fading out.
  if (culled && (!l->flareFades || (!l->flareVisible && l->flareFade == 0))) return;
  // The ray skips the light's parent when that parent is live, otherwise the light object itself,
  // so the light does not block its own line of sight.
  klGobHandle skip = klGobFromHandle(lg->parent) ? lg->parent : klGobGetHandle(lg);
  klContact contact;
  // Only lights with flareRay set are tested; the others count as never occluded.
  bool occluded = l->flareRay && klRayLineOfSight(scene, &camera->position, &lg->position, &contact, skip, 1);
  // Without fading, an occluded flare simply disappears.
  if (occluded && !l->flareFades) return;
  // The visible state changes only on a transition: coming into view starts the fade at 0, and
  // going out of view starts it at 1.
  if (!culled && !occluded && !l->flareVisible) {
    l->flareFade = 0;
    l->flareVisible = 1;
  } else if ((culled || occluded) && l->flareVisible) {
    l->flareFade = 1.0f;
    l->flareVisible = 0;
  }
  // The fade moves 3 per second: at 0.05 s per frame that is 0.15 per frame, so a full fade takes
  // about a third of a second.
  float step = 3 * ztGetDeltaT();
  if (!l->flareVisible) {
    if (l->flareFade == 0) return;
    l->flareFade -= step;
  } else if (l->flareFade < 1) {
    l->flareFade += step;
  }
  l->flareFade = l->flareFade < 0 ? 0 : l->flareFade > 1 ? 1 : l->flareFade;
  if (l->flash) {
    // A flash light clears the scene fade before it may set it again below, so a light behind the
    // viewer leaves no tint.
    for (float& c : scene->fadeColour) c = 0;
    scene->fadeAlpha = 0;
  }
  klXformProject(p, 1);
  // Behind the viewer the light has no screen point; the fade has moved.
  if (!(p[3] > 1e-6f)) return;
  fvector screen = {p[0] / p[3], p[1] / p[3], 0};
  // Intensity falls with screen distance from the centre: at the centre with full fade it is 1 - 0
  // - 0.1 = 0.9, and at a distance of 0.9 or more it is 0.
  float i = (1 - sqrtf(screen.x * screen.x + screen.y * screen.y) - 0.1f) * l->flareFade;
  if (i < 0) i = 0;
  // The elements are tinted by brightness times fade.
  klLightDrawFlareElements(lg, &screen, l->brightness * l->flareFade, p[3]);
  if (l->flash) {
    scene->fadeColour[0] = i * l->colour.x;
    scene->fadeColour[1] = i * l->colour.y;
    scene->fadeColour[2] = i * l->colour.z;
    scene->fadeAlpha = i;
  }
}
