#include "kelm/kllight.h"

#include <cstring>

#include "kelm/klgobgm.h"
#include "kelm/klpoly.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "zent/ztmem.h"

float klSlotLightRadius = 4.0f;
klList klLightSelectedGobs;
klList klLightSelectedLights;

void klLightInit(void) {
  klListClear(&klLightSelectedGobs, ZT_HERE);
  klListClear(&klLightSelectedLights, ZT_HERE);
  klSlotLightRadius = 4.0f;
}

void klLightShutdown(void) {
  klListFree(&klLightSelectedGobs, ZT_HERE);
  klListFree(&klLightSelectedLights, ZT_HERE);
}

KLGOBLIGHT* klGobGLCreate(void) {
  auto* l = (KLGOBLIGHT*)ZT_ALLOC(sizeof(KLGOBLIGHT), 0);
  if (!l) return nullptr;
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
  for (int i = 0; i < l->flareElements.count; i++) ZT_FREE((void*)klListGet(&l->flareElements, i));
  klListFree(&l->flareElements, ZT_HERE);
  ZT_FREE(l);
  gob->light = nullptr;
}

int klGobGLIsOn(KLGOB* gob) { return gob && gob->light && gob->light->on ? 1 : 0; }
int klGobGLAffects(KLGOB* gob) { return gob && gob->light ? (int)gob->light->affects : 0; }

void klGobGLAddFlare(KLGOB* gob, const char* texture, float size, float position) {
  if (!gob || !gob->light) return;
  auto* e = (klFlareElement*)ZT_ALLOC(sizeof(klFlareElement), 0);
  if (!e) return;
  e->texture = texture ? klTextureFind(texture) : nullptr;
  e->size = size;
  e->position = position;
  klListAppend(&gob->light->flareElements, (klListItem)e, ZT_HERE);
}

klFlareElement* klGobGLFirstFlare(KLGOB* gob) {
  if (!gob || !gob->light) return nullptr;
  if (gob->light->flareElements.count == 0) klGobGLAddFlare(gob, nullptr, 1.0f, 0.0f);
  return (klFlareElement*)klListGet(&gob->light->flareElements, 0);
}

void klLightToModel(KLGOB* gob, KLGOB* lightGob) {
  KLGOBLIGHT* l = lightGob->light;
  l->workBrightness = l->brightness;
  bool world = klGobGMIsWorldModel(gob);
  if (l->type == KL_LIGHT_POINT) {
    l->position = lightGob->position;
    if (!world) MatrixTransformPoint(&klPolyModelInverse, &l->position, &l->position);
  } else if (l->type == KL_LIGHT_DIRECTIONAL) {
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
  klListClear(&klLightSelectedGobs, ZT_HERE);
  klListClear(&klLightSelectedLights, ZT_HERE);
  if (!lights || lights->count == 0 || !gob->model) return;
  bool world = md->header->worldModel != 0;
  fvector centre, boxMin, boxMax;
  float radius;
  if (slot < 0) {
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
    const klModSlot* s = &md->slots[slot];
    boxMin = s->boxMin;
    boxMax = s->boxMax;
    centre = s->centre;
    radius = s->radius;
    if (!world) MatrixTransformPoint(&klPolyModelMatrix, &centre, &centre);
  }
  for (int i = 0; i < lights->count; i++) {
    KLGOB* lg = klGobFromHandle((klGobHandle)klListGet(lights, i));
    KLGOBLIGHT* l = lg ? lg->light : nullptr;
    if (!l) continue;
    if ((l->affects == 2 && world) || (l->affects == 1 && !world) || (l->affects == 0 && world && l->notOnWorldModels))
      continue;
    l->reciprocalRadius = 1 / l->radius;
    if (Distance(&lg->position, &centre) - l->radius - radius > 0) continue;
    klLightToModel(gob, lg);
    if (!PointInBoxRadius(&boxMin, &boxMax, &l->position, l->radius)) continue;
    klListAppend(&klLightSelectedGobs, (klListItem)lg, ZT_HERE);
    klListAppend(&klLightSelectedLights, (klListItem)l, ZT_HERE);
  }
}
