/*
 * Keeps the level's rooms in a list indexed by room number, along with the checkpoint table and
 * the camera cheat's state. Each frame drelRoomsUpdate first moves room-following objects into the
 * room they now stand in and marks every room hidden. The camera pass then shows the rooms seen
 * from the rooms holding the camera, and the rooms holding its target. On first entry it fires
 * OnEnterRoom and applies the room's section, music and sound environment. Hidden rooms then enter
 * stasis and shown ones leave it, getting OnCreate once down their tree. Script calls can change
 * the room list, so a loop that made one checks that its index still holds the same room and stops
 * otherwise. Rooms keep raw pointers to their objects, so drelRoomForgetObject must run for one
 * going away.
 */
#include "drel/drelroom.h"

#include <cmath>
#include <cstring>

#include "drel/drelgob.h"
#include "drel/drellevel.h"
#include "drel/dreldeath.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "kelm/klhooks.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// The list owns the drelRoom blocks: drelAddRoom allocates them, drelRoomForgetObject and
// drelRoomsFree free them.
klList rooms;   // of drelRoom*, index = room number
// Index into rooms, -1 for none; drelRoomForgetObject keeps it on the same room when entries
// shift.
int currentRoom = -1;

struct drelCheckpoint {
  fvector position;
  float yaw;
  int32_t section;
  // Handles rather than pointers, so a deleted room reads as null here.
  klList deleteRooms;   // of klGobHandle, kept for scripts
  int32_t previous;
};
drelCheckpoint checkpoints[DREL_CHECKPOINTS];

// on, the mode (1 moves the camera near the player every 3 s) and the seconds since the last move.
struct {
  int on, mode;
  float timer;
} cheat;

drelRoom* roomAt(int n) { return reinterpret_cast<drelRoom*>(klListGet(&rooms, n)); }
bool validCheckpoint(int n) { return n >= 0 && n < DREL_CHECKPOINTS; }

bool inBox(const fvector& p, const fvector& lo, const fvector& hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}
bool inRoom(const drelRoom* r, const fvector& p) { return inBox(p, r->boxMinimum, r->boxMaximum); }

// The model's own box, built on first use; false without one.
bool modelBox(KLGOB* gob, fvector* lo, fvector* hi) {
  klModelData* md = klGobGMGetModel(gob);
  if (!md) return false;
  *lo = md->header->boxMin;
  *hi = md->header->boxMax;
  return true;
}

// Where boxes overlap the highest room number wins; -1 when no box holds p.
int lastRoomContaining(const fvector& p) {
  int found = -1;
  for (int i = 0; i < rooms.count; i++)
    if (inRoom(roomAt(i), p)) found = i;
  return found;
}

// Objects flagged to follow rooms move to the room they have walked into.
void reattach(KLSCENE* scene) {
  for (int i = 0; i < scene->physicsList.count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)scene->physicsList.items[i]);
    // Skipped: no record, no follow flag, a parent that is not a room, or a position still inside
    // the parent's model box.
    if (!gob || !gob->record || !(gob->record->flags & DREL_GOBF_ROOMATTACH)) continue;
    KLGOB* parent = klGobFromHandle(gob->parent);
    if (!parent || drelGetGobType(parent) != OBJ_ROOM) continue;
    fvector lo, hi;
    if (!modelBox(parent, &lo, &hi) || inBox(gob->position, lo, hi)) continue;
    // The first other room whose box, which drelRoomSetBB may have changed, holds the position
    // takes the object.
    for (int r = 0; r < rooms.count; r++) {
      drelRoom* room = roomAt(r);
      if (room->roomObject != parent && inRoom(room, gob->position)) {
        klGobAttach(scene, room->roomObject, gob, -1);
        break;
      }
    }
  }
}

// OnCreate down the tree, once per object.
void sendCreate(KLGOB* gob, int depth) {
  // The depth limit stops the walk below 64 levels of children.
  if (depth > 64) return;
  if (gob->record && !(gob->record->flags & DREL_GOBF_CREATESENT)) {
    // Marked before the event runs, so a script that comes back here does not send OnCreate twice.
    gob->record->flags |= DREL_GOBF_CREATESENT;
    if (drelGobHasEvent(gob, DREL_EV_OnCreate)) {
      klGobHandle h = gob->handle;
      drelScript([&] {
        drelPushGob(gob);
        drelGobCallEvent(gob, DREL_EV_OnCreate);
      });
      // The handle taken before the call shows whether the event deleted the object; if it did,
      // its children are not walked.
      if (!klGobFromHandle(h)) return;
    }
  }
  for (int i = 0; i < klGobGetChildCount(gob); i++)
    if (KLGOB* child = klGobGetChild(gob, i)) sendCreate(child, depth + 1);
}

void showVisible(drelRoom* r) {
  for (int i = 0; i < r->visibleRooms.count; i++)
    reinterpret_cast<drelRoom*>(r->visibleRooms.items[i])->hidden = 0;
}

// Example: with the eye in rooms 2 and 5, the environment comes from room 2 and currentRoom
// becomes 5.
void cameraPass(KLGOB* camera) {
  const fvector eye = camera->position;
  int environment = -1, containing = -1;
  for (int i = 0; i < rooms.count; i++) {
    drelRoom* r = roomAt(i);
    drelGobRecord* rec = r->roomObject->record;
    if (!inRoom(r, eye)) {
      // Leaving clears the entered flag, so coming back fires OnEnterRoom again.
      if (rec) rec->flags &= ~DREL_GOBF_ROOMENTERED;
      continue;
    }
    // Here only the rooms in r's visible list are shown.
    showVisible(r);
    if (rec && !(rec->flags & DREL_GOBF_ROOMENTERED)) {
      rec->flags |= DREL_GOBF_ROOMENTERED;
      KLGOB* gob = r->roomObject;
      if (drelGobHasEvent(gob, DREL_EV_OnEnterRoom)) {
        drelScript([&] {
          drelPushGob(gob);
          drelGobCallEvent(gob, DREL_EV_OnEnterRoom);
        });
      }
      // The method may have changed the level or the rooms.
      if (roomAt(i) != r) return;
      // The section changes only when the room names one and it differs from the current one.
      if (r->loadSection != -1 && r->loadSection != drelGetSection()) drelChangeSection(r->loadSection);
      if (r->hasMusic) ztSndSwitchMusic(r->music);
    }
    // Only the first room holding the eye sets the environment.
    if (containing < 0) environment = r->soundEnvironment;
    containing = i;
  }
  KLGOB* target = camera->camera ? klGobFromHandle(camera->camera->target) : nullptr;
  if (target)
    for (int i = 0; i < rooms.count; i++)
      if (inRoom(roomAt(i), target->position)) roomAt(i)->hidden = 0;
  if (environment != -1 && environment != ztSndGetEnvironment()) ztSndSetEnvironment(environment);
  if (containing >= 0) {
    currentRoom = containing;
  } else if (drelRoom* r = roomAt(currentRoom)) {
    r->hidden = 0;
    showVisible(r);
  }
}

}  // namespace

int drelAddRoom(KLGOB* gob) {
  // A room needs a model; its box comes from the model data and falls back to the object's model
  // box.
  if (!gob || !gob->model) return -1;
  drelRoom* r = static_cast<drelRoom*>(ZT_ALLOC(sizeof(drelRoom), "room"));
  if (!r) return -1;
  // Zeroing clears the visible list and the music flag; the -1 fields mean none.
  memset(r, 0, sizeof *r);
  r->roomObject = gob;
  r->loadSection = -1;
  r->checkpoint = -1;
  r->soundEnvironment = -1;
  if (!modelBox(gob, &r->boxMinimum, &r->boxMaximum)) {
    r->boxMinimum = gob->model->boxMin;
    r->boxMaximum = gob->model->boxMax;
  }
  if (klListAppend(&rooms, reinterpret_cast<klListItem>(r), ZT_HERE) < 0) {
    ZT_FREE(r);
    return -1;
  }
  // A room's number is its index, valid until a lower room is removed.
  return rooms.count - 1;
}

int drelGetRoomNum(KLGOB* gob) {
  if (!gob) return -1;
  for (int i = 0; i < rooms.count; i++)
    if (roomAt(i)->roomObject == gob) return i;
  return -1;
}

int drelGetRoomCount(void) { return rooms.count; }
drelRoom* drelGetRoom(int n) { return roomAt(n); }

void drelRoomSetMusic(int room, int track) {
  if (drelRoom* r = roomAt(room)) {
    r->hasMusic = 1;
    r->music = track;
  }
}

void drelRoomSetEnv(int room, int environment) {
  if (drelRoom* r = roomAt(room)) r->soundEnvironment = environment;
}

void drelRoomSetBB(int room, float x0, float y0, float z0, float x1, float y1, float z1) {
  if (drelRoom* r = roomAt(room)) {
    r->boxMinimum = {x0, y0, z0};
    r->boxMaximum = {x1, y1, z1};
  }
}

void drelRoomAddVisible(int room, KLGOB* seen) {
  drelRoom* r = roomAt(room);
  drelRoom* s = roomAt(drelGetRoomNum(seen));
  // Nothing is added when either room is unknown; duplicates are allowed, and drelRoomForgetObject
  // removes every copy.
  if (r && s) klListAppend(&r->visibleRooms, reinterpret_cast<klListItem>(s), ZT_HERE);
}

void drelRoomSetLoad(int room, int section) {
  // -1 is accepted and means the room loads no section.
  if (section < -1 || section >= DREL_SECTIONS) return;
  if (drelRoom* r = roomAt(room)) r->loadSection = section;
}

void drelRoomSetCheckpoint(int room, int checkpoint) {
  if (drelRoom* r = roomAt(room)) r->checkpoint = checkpoint;
}

void drelRoomForgetObject(KLGOB* gob) {
  if (!gob) return;
  // Walked backward so removing index i skips no entry; every room of this object is removed.
  for (int i = rooms.count - 1; i >= 0; i--) {
    drelRoom* r = roomAt(i);
    if (r->roomObject != gob) continue;
    for (int j = 0; j < rooms.count; j++) {
      drelRoom* other = roomAt(j);
      while (klListCountOf(&other->visibleRooms, reinterpret_cast<klListItem>(r)) > 0)
        klListRemove(&other->visibleRooms, reinterpret_cast<klListItem>(r), ZT_HERE);
    }
    // Example: with room 4 current, removing room 2 makes the same room number 3.
    if (currentRoom == i) currentRoom = -1;
    else if (currentRoom > i) currentRoom--;
    klListRemoveAt(&rooms, i, ZT_HERE);
    klListFree(&r->visibleRooms, ZT_HERE);
    ZT_FREE(r);
  }
}

void drelDestroyRoom(KLGOB* gob) {
  if (!gob) return;
  // Forgotten before deletion so no room keeps a pointer to the freed object.
  drelRoomForgetObject(gob);
  klGobDelete(gob);
}

KLGOB* drelGetCurrentRoomGob(void) {
  drelRoom* r = roomAt(currentRoom);
  return r ? r->roomObject : nullptr;
}

void drelRoomsFree(void) {
  for (int i = 0; i < rooms.count; i++) {
    drelRoom* r = roomAt(i);
    klListFree(&r->visibleRooms, ZT_HERE);
    ZT_FREE(r);
  }
  klListFree(&rooms, ZT_HERE);
  currentRoom = -1;
}

void drelRoomsUpdate(void) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return;
  reattach(scene);
  // Every room starts hidden; the camera pass, or with no camera the current room, shows some
  // again.
  for (int i = 0; i < rooms.count; i++) roomAt(i)->hidden = 1;
  if (KLGOB* camera = drelGetCameraGob()) cameraPass(camera);
  else if (drelRoom* r = roomAt(currentRoom)) r->hidden = 0;
  for (int i = 0; i < rooms.count; i++) {
    drelRoom* r = roomAt(i);
    KLGOB* gob = r->roomObject;
    if (r->hidden) {
      // Stasis is entered or left only when the state changes.
      if (!klGobIsStasis(gob)) klGobEnterStasis(gob);
    } else if (klGobIsStasis(gob)) {
      klGobExitStasis(gob);
      if (gob->record && !(gob->record->flags & DREL_GOBF_CREATESENT)) {
        sendCreate(gob, 0);
        // The rest of the rooms are handled in the next frame's pass.
        if (roomAt(i) != r) return;   // a method changed the rooms
      }
    }
  }
}

// Setting a checkpoint clears its previous link and its room list; a section outside the table is
// stored as -1.
void drelSetCheckpoint(int n, float x, float y, float z, float yaw, int section) {
  if (!validCheckpoint(n)) return;
  drelCheckpoint& c = checkpoints[n];
  c.position = {x, y, z};
  c.yaw = yaw;
  c.section = section >= 0 && section < DREL_SECTIONS ? section : -1;
  c.previous = -1;
  klListClear(&c.deleteRooms, ZT_HERE);
}

void drelCheckpointAddDeleteRoom(int n, KLGOB* room) {
  if (validCheckpoint(n) && room) klListAppend(&checkpoints[n].deleteRooms, klGobGetHandle(room), ZT_HERE);
}

void drelCheckpointSetPrevCheckpoint(int n, int previous) {
  if (validCheckpoint(n)) checkpoints[n].previous = previous;
}

int drelCheckpointGetSection(int n) { return validCheckpoint(n) ? checkpoints[n].section : -1; }

void drelWarpToCheckpoint(KLGOB* gob, int n) {
  if (!gob || !validCheckpoint(n)) return;
  const fvector up = {0, 0, 1};
  quaternion q;
  // The yaw turns the gob about the z axis.
  QuatFromAxisAngle(&q, &up, checkpoints[n].yaw);
  klGobSetTransform(gob, &checkpoints[n].position, &q);
  // The default camera jumps to its target instead of trailing from the old place.
  if (KLGOB* camera = drelGetCameraGob()) klGobGCSnapToTarget(camera);
}

void drelCheckpointsReset(void) {
  for (drelCheckpoint& c : checkpoints) {
    // The list is freed before the entry is replaced by a fresh value, whose section and previous
    // then become -1.
    klListFree(&c.deleteRooms, ZT_HERE);
    c = drelCheckpoint();
    c.section = -1;
    c.previous = -1;
  }
}

namespace {

// The cheat is neither toggled nor turned off during a death or in the sniper mode.
bool cheatAllowed(void) { return drelDeathGetState() == 0 && drelGetPlayMode() != PLAYMODE_SNIPER; }

void setFollow(int on) {
  KLGOB* camera = drelGetCameraGob();
  if (!camera || !camera->camera) return;
  // With the cheat on the camera stops following; turning following back on also snaps it to its
  // target.
  camera->camera->follow = (uint32_t)on;
  if (on) klGobGCSnapToTarget(camera);
}

}  // namespace

void drelTogglePlayerCameraCheat(void) {
  if (!cheatAllowed()) return;
  cheat.on = !cheat.on;
  setFollow(!cheat.on);
}

int drelIsPlayerCameraCheat(void) { return cheat.on; }
int drelCameraCheatIsOn(void) { return cheat.on; }

void drelSetPlayerCameraCheatMode(int mode) {
  cheat.mode = mode;
  cheat.timer = 0;
}

int drelGetPlayerCameraCheatMode(void) { return cheat.mode; }

void drelCameraCheatOff(void) {
  // Turned off only when allowed, so during a death it stays on.
  if (cheat.on && cheatAllowed()) drelTogglePlayerCameraCheat();
}

void drelCameraCheatUpdate(void) {
  if (!cheat.on) return;
  KLGOB* camera = drelGetCameraGob();
  KLGOB* player = drelGetPlayerGob();
  if (!camera || !player) return;
  if (cheat.mode == 1) {
    // Counted in game time; the camera moves once more than 3 s have passed.
    cheat.timer += ztGetDeltaT();
    if (cheat.timer > 3.0f) {
      fvector forward = {0, 1, 0}, right = {1, 0, 0};
      QuatRotateVector(&forward, &player->orientation);
      QuatRotateVector(&right, &player->orientation);
      // Example: a ztRand of 0.25 gives side -1 and rise 0, so the camera goes 10 units along the
      // player's forward and 1 unit to its left.
      const float side = (float)ztRand(ZT_HERE) * 4 - 2, rise = (float)ztRand(ZT_HERE) * 4 - 1;
      fvector p = player->position;
      p.x += 10 * forward.x + side * right.x;
      p.y += 10 * forward.y + side * right.y;
      p.z += 10 * forward.z + side * right.z + rise;
      // The camera keeps its orientation; only its position moves.
      klGobSetTransform(camera, &p, &camera->orientation);
      klGobGCUpdate(drelGetScene(), camera);
      cheat.timer = 0;
    }
  }
  // When player and camera are found in different rooms, the camera snaps back to its target.
  if (lastRoomContaining(player->position) != lastRoomContaining(camera->position)) klGobGCSnapToTarget(camera);
}

void drelCameraCheatReset(void) { cheat = {0, 0, 0.0f}; }
