// Slow motion: the game frame time forced to a factor of the measured one,
// the factor eased toward its goal over a time (a quartic ramp), kept in
// instant saves as eight 4-byte words.
#pragma once

struct klSaveStream;

// A negative or non-finite goal counts as 0.
void drelDilateSetFactor(float to, float duration, int ease);
void drelDilateStop(void);   // forcing off, factor 1
float drelGetDilateFactor(void);
int drelDilateIsActive(void);
void drelDilateUpdate(void);   // the frame's, every frame
int drelDilateSave(klSaveStream* stream);   // 0 when the stream failed
// 0, and nothing changed, on a short or failed stream; a check changes nothing.
int drelDilateLoad(klSaveStream* stream);
