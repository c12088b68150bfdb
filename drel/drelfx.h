// Short-lived visual objects that the factory makes and that delete
// themselves when their animation ends (explosions, effects, ricochets,
// one-shot effects), and the health bar of a boss or of the last object
// the player hit.
#pragma once

struct KLGOB;

// Explosion n ("explode<n>"): with a count c above 0 one of the
// animations 77 to 77 + c - 1 at random, else the explosion animation.
void drelExplosionCreate(KLGOB* gob, int n, int count);
void drelEffectCreate(KLGOB* gob, int type);         // "effect<type - 625, two digits>"
void drelRicochetCreate(KLGOB* gob, int type);       // types 652 to 654
void drelOneShotEffectCreate(KLGOB* gob, const char* model);
void drelFxKindsRegister(void);
