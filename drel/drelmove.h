// Object movement, placement and the deferred sync: velocities that follow
// the ground, turning and easing, placing and aiming objects at the named
// points of the script table points, the ground probe, a few component
// set-ups, and the queues through which scripts ask for stasis changes,
// placements and the elevator coupling that the frame applies at one point.
#pragma once
#include "drel/drelgob.h"

struct KLSCENE;

// points[name] of the scripts: position x, y, z and the optional heading f
// in degrees. 1 when the point exists with numbers x, y and z; else 0 and
// nothing written. The yaw (may be null) is written only when the point
// has a heading: one without keeps the caller's value, as placements keep
// the object's heading. A number of the point that is not finite is
// refused as the binding door refuses an argument: the console shows
// "points.<name>.<field>: value is not a finite number" and the point
// reads as missing.
int drelGetScriptPoint(fvector* position, float* yaw, const char* name);
// The same, telling a refused point from a missing one, for the callers
// that act on a missing point (with the target they had) but not on a
// refused one; headed (may be null) tells whether the yaw was written.
enum { DREL_POINT_MISSING, DREL_POINT_FOUND, DREL_POINT_REFUSED };
int drelReadScriptPoint(fvector* position, float* yaw, const char* name, int* headed = nullptr);

// A placement, a direction or a speed with NaN or an infinity would stay
// with the object for good (every distance, sight and collision test after
// it fails): 1 when the n values are finite, else 0 and the console says
// "<function> refused: a value is not a finite number".
int drelFinitePlacement(const char* function, const float* v, int n);

void drelGobSetMoveVelocity(KLGOB* gob, float forward, float strafe, float gravity, float slide);
void drelGobSetPlanarVelocity(KLGOB* gob, float forward, float strafe);
float drelTurnToward(KLGOB* gob, float targetYaw, float rate);   // the angle turned
float drelApproachValue(float value, float target, float awayRate, float towardRate);
void drelAimOrientation(KLGOB* gob, quaternion* out);
int drelGobProbeGround(KLGOB* gob);   // 1 on walkable ground
void drelSceneProbeGround(KLSCENE* scene);
void drelGobEnable3DSounds(KLGOB* gob);
// Every sound of the object whose ".wav" is named sound takes the ".wav"
// resource and a new instance of its own; its other settings stay.
void drelGobReplaceSound(KLGOB* gob, const char* sound, const char* resource);

// The script functions. A missing point moves nothing and answers 0;
// non-finite values are refused.
void drelGobSetPositionXYZ(KLGOB* gob, float x, float y, float z);
void drelGobSetPosition(KLGOB* gob, const char* point);
void drelGobAlignWith(KLGOB* gob, KLGOB* other, int withOrientation);
void drelGobSetOrientation(KLGOB* gob, float yaw, float pitch, float roll);
void drelGobPointToXYZ(KLGOB* gob, float x, float y, float z);
int drelGobCanBeSeen(KLGOB* gob, float fov, float range);
float drelGobDistance(KLGOB* gob, KLGOB* other);
float drelGobDistancePoint(KLGOB* gob, const char* point);
float drelGobDisplacementVertical(KLGOB* gob, KLGOB* other);
int drelGobOnMagicSpot(KLGOB* gob, const char* point, float range, float tolerance);
int drelGobMoveToPoint(KLGOB* gob, const char* point, float speed);
int drelGobTurnToPoint(KLGOB* gob, const char* point, float rate);
int drelGobTurnToGob(KLGOB* gob, KLGOB* other, float rate);
int drelGetSlotPosition(KLGOB* gob, const char* slot, fvector* out);   // 0: no such slot
// As a script function: the three numbers as results; nothing for no slot.
void drelGetSlotPositionLua(KLGOB* gob, const char* slot);
void drelSetCameraRoll(KLGOB* camera, float roll);
void drelSetHyperspace(KLGOB* gob);
void drelGobMakePhysics(KLGOB* gob);
void drelGobSetMicrophone(KLGOB* gob, int on);
void drelGiveModel(KLGOB* gob, const char* model);

// The deferred sync.
enum { DREL_SYNC_PLACEMENTS = 9 };
void drelGobSyncInit(void);
void drelGobSyncEnterStasis(KLGOB* gob);
void drelGobSyncExitStasis(KLGOB* gob);
void drelGobSyncSetPosition(KLGOB* gob, const char* point);
void drelElevatorSyncHack(KLGOB* elevator, KLGOB* platform, float time);
void drelGobSyncApply(void);

// The factory's debris chunk (type 900).
void drelChunkCreate(KLGOB* gob, const char* model);
// Another model for a chunk made by the factory (its floor follows the model).
void drelChunkSetModel(KLGOB* gob, const char* model);
