// Particle emitters: the emitter component of an object. Once a frame the
// object update runs the emitter by its update type: a stream (0), a trail
// that follows the object (1, and 4, which the drawing starts at the
// object), a one-time burst in a cone (2) or a single animated sprite (3).
// Particles live in a ring of capacity + 1 entries holding at most 256 live
// ones, fall under a share of the scene gravity, may bounce off the trees of
// world models and step through the cells of a texture grid. Random draws
// come from the 15-bit generator, never from the game's.
#pragma once
#include <cstdint>

#include "kelm/klmath.h"
#include "kelm/klsave.h"

struct KLGOB;
struct KLSCENE;
struct klCellGrid;
union klModValue;

enum { KL_EMIT_STREAM = 0, KL_EMIT_TRAIL = 1, KL_EMIT_BURST = 2, KL_EMIT_SPRITE = 3, KL_EMIT_HEAD_TRAIL = 4 };
enum { KL_EMIT_MAX_LIVE = 256 };

#define KL_PARTICLE_REST 99999.0f  // velocity x of a particle that has come to rest

typedef struct klParticle {
  fvector position;
  fvector velocity;  // style 1 reads x and y as grey level and half size
  float age;
  float cell;
} klParticle;

inline constexpr klSaveField klParticleSaved[] = {
    KL_SAVE_VECTOR(klParticle, position), KL_SAVE_VECTOR(klParticle, velocity), KL_SAVE_WORD(klParticle, age),
    KL_SAVE_WORD(klParticle, cell), KL_SAVE_END};

typedef struct klEmitter {
  uint32_t updateType;
  uint32_t drawStyle;
  float life;  // -1: end colour and size follow the start ones
  int32_t capacity;
  int32_t liveCount;
  float rate;
  float gravityShare;
  float spread;  // trail: how far each particle lags; sprite: its cell
  float speed;
  float startSize, endSize;
  float speedVariance;
  uint32_t active;
  int32_t head, tail;
  float spawnX, spawnY;  // half-widths of the spawn box
  klVec4 startColour, endColour;
  fvector boundsMin, boundsMax;
  klParticle* particles;  // capacity + 1 entries; null for a sprite
  float carry;            // stream: fraction carried; trail: particles placed; sprite: its age
  klCellGrid* grid;
  int32_t firstCell, lastCell;
  float cellRate;
  uint32_t randomFirstCell;
  uint32_t localSpace;
  uint32_t inheritVelocity;
  float transparency;
  uint32_t visible;
  uint32_t collide;
  float bounce;
} klEmitter;

// As saved; the cell grid and the particles follow, written by the save.
inline constexpr klSaveField klEmitterSaved[] = {
    KL_SAVE_WORD(klEmitter, updateType),
    KL_SAVE_WORD(klEmitter, drawStyle),
    KL_SAVE_WORD(klEmitter, life),
    KL_SAVE_WORD(klEmitter, capacity),
    KL_SAVE_WORD(klEmitter, liveCount),
    KL_SAVE_WORD(klEmitter, rate),
    KL_SAVE_WORD(klEmitter, gravityShare),
    KL_SAVE_WORD(klEmitter, spread),
    KL_SAVE_WORD(klEmitter, speed),
    KL_SAVE_WORD(klEmitter, startSize),
    KL_SAVE_WORD(klEmitter, endSize),
    KL_SAVE_WORD(klEmitter, speedVariance),
    KL_SAVE_WORD(klEmitter, active),
    KL_SAVE_WORD(klEmitter, head),
    KL_SAVE_WORD(klEmitter, tail),
    KL_SAVE_WORD(klEmitter, spawnX),
    KL_SAVE_WORD(klEmitter, spawnY),
    KL_SAVE_QUAD(klEmitter, startColour),
    KL_SAVE_QUAD(klEmitter, endColour),
    KL_SAVE_VECTOR(klEmitter, boundsMin),
    KL_SAVE_VECTOR(klEmitter, boundsMax),
    KL_SAVE_WORD(klEmitter, carry),
    KL_SAVE_WORD(klEmitter, firstCell),
    KL_SAVE_WORD(klEmitter, lastCell),
    KL_SAVE_WORD(klEmitter, cellRate),
    KL_SAVE_WORD(klEmitter, randomFirstCell),
    KL_SAVE_WORD(klEmitter, localSpace),
    KL_SAVE_WORD(klEmitter, inheritVelocity),
    KL_SAVE_WORD(klEmitter, transparency),
    KL_SAVE_WORD(klEmitter, visible),
    KL_SAVE_WORD(klEmitter, collide),
    KL_SAVE_WORD(klEmitter, bounce),
    KL_SAVE_END};

// Capacity 0 is taken as 1, so that the ring can grow. Null when out of memory.
klEmitter* klGobEmitterCreate(int capacity);
void klGobEmitterFree(KLGOB* gob);
void klGobEmitterSetTexture(klEmitter* emitter, const char* name);
void klGobEmitterUpdate(KLSCENE* scene, KLGOB* gob);
int  klGobEmitterIsActive(KLGOB* gob);
int  klGobEmitterIsRunning(KLGOB* gob);  // emission rate not 0, or live particles left
void klGobEmitterSetTransparency(KLGOB* gob, float value);
void klGobEmitterSetVisible(KLGOB* gob, int on);

// One animation key of properties 60 to 89 on the emitter child object;
// kind is the track's kind, which says how many words a field key copies.
void klAnimEmitterKey(KLGOB* child, int property, int kind, const klModValue* value);

// The frame number f's cell of a grid of columns x rows, wrapped into it
// (negative and non-finite numbers too).
void klEmitterCell(float f, int columns, int rows, int* column, int* row);
