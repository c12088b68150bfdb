#include "kelm/klcamera.h"

#include <cstring>

#include "zent/ztmem.h"

klCamera* klGobGCCreate(void) {
  auto* c = (klCamera*)ZT_ALLOC(sizeof(klCamera), 0);
  if (!c) return nullptr;
  memset(c, 0, sizeof *c);
  c->fov = 50;
  c->viewport[2] = c->viewport[3] = 1;
  c->distanceGoal = 5;
  c->heightGoal = 1;
  c->settings[0] = 5;
  c->settings[1] = 4;
  c->smoothRate = 4;
  c->followRate = 2000;
  c->pitchUpper = 1.0f;
  c->pitchLower = -1.0f;
  c->collisionRadius = 0.25f;
  c->collisionMode = 1;
  c->turnWithTarget = 1;
  c->enabled = 1;
  c->spare = 1;
  c->follow = 1;
  c->target = KLGOB_NONE;
  MatrixIdentity(&c->view);
  c->lightsOn = 1;
  for (int i = 0; i < 4; i++) c->wobble1[i] = c->wobble2[i] = -1;
  klListInit(&c->excluded);
  return c;
}

void klGobGCFree(KLGOB* gob) {
  if (!gob || !gob->camera) return;
  klListFree(&gob->camera->excluded, ZT_HERE);
  ZT_FREE(gob->camera);
  gob->camera = nullptr;
}

int klGobGCIsEnabled(KLGOB* gob) { return gob && gob->camera && gob->camera->enabled ? 1 : 0; }
int klGobGCIsListener(KLGOB* gob) { return gob && gob->camera && gob->camera->listener ? 1 : 0; }
int klGobGCHasOverlay(KLGOB* gob) { return gob && gob->camera && gob->camera->overlay ? 1 : 0; }
klList* klGobGCGetExcluded(KLGOB* gob) { return gob && gob->camera ? &gob->camera->excluded : nullptr; }
