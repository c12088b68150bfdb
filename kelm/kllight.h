// Lights: the light component of an object, the choice of the lights that
// reach one model or slot, a light's position or direction in the space of
// the model being lit, and the lens flare a light draws over the screen.
// The renderer reads the selection.
#pragma once
#include <cstdint>

#include "kelm/klgob.h"
#include "kelm/klmath.h"
#include "kelm/klsave.h"
#include "zent/kllist.h"

struct ztResourceRecord;
struct klModelData;
struct KLSCENE;

enum { KL_LIGHT_POINT = 0, KL_LIGHT_DIRECTIONAL = 1 };

typedef struct KLGOBLIGHT {
  uint32_t type;
  float workBrightness;     // the brightness, copied by klLightToModel
  fvector position;         // working: position (point) or direction in model space
  float reciprocalRadius;   // working: 1 / radius, set by klLightSelect
  fvector colour;
  uint32_t on;
  float radius;
  float brightness;
  uint32_t flareOn, flareFades, flareScales, flareRay;
  klList flareElements;     // of klFlareElement*
  uint32_t flash;
  uint32_t notOnWorldModels;
  uint32_t affects;         // 0 every model, 1 world models only, 2 other models only
  uint32_t castsShadows;
  uint32_t flareVisible;
  float flareFade;
  fvector lightDirection;   // working: towards the light from the point lit
  float lightIntensity;     // working: at the point lit
} KLGOBLIGHT;

// As saved; the flare elements follow as a list.
inline constexpr klSaveField klLightSaved[] = {
    KL_SAVE_WORD(KLGOBLIGHT, type),
    KL_SAVE_WORD(KLGOBLIGHT, workBrightness),
    KL_SAVE_VECTOR(KLGOBLIGHT, position),
    KL_SAVE_WORD(KLGOBLIGHT, reciprocalRadius),
    KL_SAVE_VECTOR(KLGOBLIGHT, colour),
    KL_SAVE_WORD(KLGOBLIGHT, on),
    KL_SAVE_WORD(KLGOBLIGHT, radius),
    KL_SAVE_WORD(KLGOBLIGHT, brightness),
    KL_SAVE_WORD(KLGOBLIGHT, flareOn),
    KL_SAVE_WORD(KLGOBLIGHT, flareFades),
    KL_SAVE_WORD(KLGOBLIGHT, flareScales),
    KL_SAVE_WORD(KLGOBLIGHT, flareRay),
    KL_SAVE_WORD(KLGOBLIGHT, flash),
    KL_SAVE_WORD(KLGOBLIGHT, notOnWorldModels),
    KL_SAVE_WORD(KLGOBLIGHT, affects),
    KL_SAVE_WORD(KLGOBLIGHT, castsShadows),
    KL_SAVE_WORD(KLGOBLIGHT, flareVisible),
    KL_SAVE_WORD(KLGOBLIGHT, flareFade),
    KL_SAVE_VECTOR(KLGOBLIGHT, lightDirection),
    KL_SAVE_WORD(KLGOBLIGHT, lightIntensity),
    KL_SAVE_END};

typedef struct klFlareElement {
  ztResourceRecord* texture;
  float size;
  float position;   // 0 at the light, 1 at the screen centre
} klFlareElement;

inline constexpr klSaveField klFlareSaved[] = {
    KL_SAVE_RESOURCE_OF(klFlareElement, texture, ".tex"), KL_SAVE_WORD(klFlareElement, size),
    KL_SAVE_WORD(klFlareElement, position), KL_SAVE_END};

extern float klSlotLightRadius;   // models and slots below it are lit as one

void klLightInit(void);
void klLightShutdown(void);
KLGOBLIGHT* klGobGLCreate(void);
void klGobGLFree(KLGOB* gob);
int  klGobGLIsOn(KLGOB* gob);
int  klGobGLAffects(KLGOB* gob);
void klGobGLAddFlare(KLGOB* gob, const char* texture, float size, float position);
klFlareElement* klGobGLFirstFlare(KLGOB* gob);

// What the last klLightSelect chose: i from 0 to the count - 1.
int klLightSelectedCount(void);
KLGOB* klLightSelectedGob(int i);
KLGOBLIGHT* klLightSelectedLight(int i);

// The lights of a list of handles that reach the model (slot -1) or one
// slot, each brought into the model's space. The renderer's model matrices
// must hold the placement of the model or slot.
void klLightSelect(KLGOB* gob, klModelData* model, int slot, klList* lights);
void klLightToModel(KLGOB* gob, KLGOB* light);

// The flare of a light for the scene's rendering camera, after everything
// else of the camera is drawn; also the wire sphere of its reach while the
// scene's light-radius switch is set. Moves the fade by the frame time.
void klLightDrawFlare(KLSCENE* scene, KLGOB* light);
// The elements along the line from the light's screen point through the
// screen centre; w is the light's clip w, which scaled sizes divide.
void klLightDrawFlareElements(KLGOB* light, const fvector* point, float scale, float w);
// A square in normalised device coordinates, projection and model-view the
// identity while it draws.
void klLightDrawFlareSprite(float x, float y, float size, float r, float g, float b);
void klDrawDebugSphere(KLSCENE* scene, const fvector* centre, float radius, const fvector* colour);
