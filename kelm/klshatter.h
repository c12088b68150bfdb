// The shatter effect: a slot of a world model breaks into its triangles,
// each a spinning piece that falls under the scene gravity, may bounce off
// the trees of world models and fades in the second half of its life;
// afterwards the slot is gone. The renderer draws the pieces in place of
// the slot's strips while they fly.
#pragma once
#include <cstdint>

#include "kelm/klmath.h"
#include "kelm/klsave.h"

struct KLGOB;
struct KLSCENE;
struct klModelData;

typedef struct klShatterPiece {
  fvector corners[3];  // relative to the centre
  uint8_t colours[3][4];
  float uv[3][2];
  fvector velocity;  // x of 99999.0: at rest
  fvector centre;    // world position
  fvector spinAxis;
  float spinAngle;
  float spinRate;  // radians per second
} klShatterPiece;

inline constexpr klSaveField klPieceSaved[] = {
    KL_SAVE_WORDS_OF(klShatterPiece, corners, 9), KL_SAVE_BYTES_OF(klShatterPiece, colours, 12),
    KL_SAVE_WORDS_OF(klShatterPiece, uv, 6),      KL_SAVE_VECTOR(klShatterPiece, velocity),
    KL_SAVE_VECTOR(klShatterPiece, centre),       KL_SAVE_VECTOR(klShatterPiece, spinAxis),
    KL_SAVE_WORD(klShatterPiece, spinAngle),      KL_SAVE_WORD(klShatterPiece, spinRate),
    KL_SAVE_END};

enum { KL_SHATTER_MAX_PIECES = 32767 };

// Breaks one slot of a world model. mode 0: pieces fly away from the slot's
// centre, 1: from the point (x, y, z), 2: along the direction (x, y, z).
// Nothing for another model, a slot out of range, another mode or a slot of
// more triangles than a piece count holds.
void klGobGMShatter(KLGOB* gob, int slot, float x, float y, float z, float speed, int mode, float life = 3.0f,
                    int bounce = 0);
void klGobGMUpdateShatter(KLSCENE* scene, KLGOB* gob);
// The pieces a slot breaks into: its triangles; 0 for a slot out of range.
int klShatterSlotTriangles(const klModelData* md, int slot);
