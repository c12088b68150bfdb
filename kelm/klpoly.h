// The model renderer: draws the model instances of objects for the scene's
// rendering camera in immediate mode, as triangle strips. With hardware
// transform and lighting off every model is transformed and lit on the
// processor; with it on, OpenGL transforms and lights object models and
// world models with up to eight lights. Slots that blend are kept back in
// the first pass and drawn after everything opaque.
#pragma once

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLSCENE;
struct KLGOB;
struct klEmitter;
struct klModelData;

// Pass values of klPolyDrawGob; any other value draws every slot.
enum klRenderPass { KL_PASS_FIRST = 0, KL_PASS_DEFERRED = 1 };

void klPolyhedronInit(void);
void klPolyhedronShutdown(void);
void klPolyDrawGob(KLSCENE* scene, KLGOB* gob, int pass);
void klPolyDrawDeferred(KLSCENE* scene);

// The objects the first pass kept back for the deferred one, each once.
int klPolyDeferredCount(void);
KLGOB* klPolyDeferredGob(int i);

// The model matrix and its inverse become the transform stack's current
// ones; the model matrix is the placement of the object or slot drawn last.
void klPolyTakePlacement(void);
const klMatrix* klPolyGetModelMatrix(void);
const klMatrix* klPolyGetModelInverse(void);
// What processor-side vertices are sent through.
const klMatrix* klPolyGetDrawMatrix(void);
void klPolySetDrawMatrix(const klMatrix* m);
void klPolySetModelMatrix(const klMatrix* placement, KLSCENE* scene);
void klPolySetWorldMatrix(KLSCENE* scene);
void klPolyVertexModel(const fvector* p);   // through the draw matrix
void klPolyVertexWorld(const fvector* p);   // through the camera matrix
void klPolyVertexXYZ(float x, float y, float z);

void klPolySetGLLights(void);
void klPolyPrepareLights(KLGOB* gob, int slot, const fvector* point);
void klPolyLightVertex(fvector* colour, const fvector* normal);

// 0: simple shadows (a light 50 above the caster); else the shadows of the
// casting light. Registered by the game's script package.
extern int g_userealshadows;

// The black shadow the slot's shadow mesh casts from a point light onto the
// scene's world models; the light's position as klLightToModel left it.
void klPolyDrawShadow(KLSCENE* scene, KLGOB* caster, struct klModelData* model, int slot, KLGOB* light);
// Debug views: a model's triangles, and its collision triangles, coloured
// by slope (walls and ceilings cyan, floors red).
void klPolyDrawSlopes(KLSCENE* scene, KLGOB* gob);
void klPolyDrawCollisionSlopes(KLSCENE* scene, KLGOB* gob);

// A wire box through the draw matrix, blending and texturing off; the line
// width is the caller's.
void klDrawDebugBox(const fvector* min, const fvector* max, const fvector* colour);

// Whether a sphere would cover less than a hundredth of the viewport's
// width from the camera (perspective projection only).
int klPolySphereTooSmall(const fvector* centre, float radius, KLGOB* cameraGob);

// Particles of an object's emitter by its draw style (kelm/klpolypart.cpp).
void klPolyDrawEmitter(KLSCENE* scene, KLGOB* gob);
void klPolyDrawParticles(KLSCENE* scene, klEmitter* e, KLGOB* gob);        // style 0
void klPolyDrawCameraParticles(KLSCENE* scene, klEmitter* e);              // style 1
void klPolyDrawEmitterSprite(KLSCENE* scene, klEmitter* e, KLGOB* gob);    // style 2
void klPolyDrawPlaneParticles(KLSCENE* scene, klEmitter* e, KLGOB* gob);   // styles 3, 4, 7, 8
void klPolyDrawTrail(KLSCENE* scene, klEmitter* e, KLGOB* gob);            // styles 5, 6
// The flying pieces of a shattered slot in place of its strips.
void klPolyDrawShatter(KLSCENE* scene, KLGOB* gob, klModelData* model, int slot, int mode);
