/*
 * Keeps one file-wide table of commands and axes, sized by klInitControl and stepped once a frame
 * from klUpdateControl. Each bound command reads its input codes and runs a state machine through
 * pressed, held (with a repeat delay and rate) and released. It calls the game's command hook when
 * its flags ask and leaves fired set for that frame only. Axes read the values of two commands and
 * are stepped lazily, the first time klGetAxisValue asks for them in a control frame. Key capture
 * and klEnableControl both end by resyncing the commands, so keys held meanwhile do not fire.
 */
#include "kelm/klcommand.h"

#include <cmath>

#include "kelm/klhooks.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

static struct {
  klCommand* commands;
  int commandCount;
  klAxis* axes;
  int axisCount;
  int controlEnabled;
  // Step of klGetKeyPress: 0 waits for all keys to be up, 1 waits for a press, 2 waits for that
  // press to be let go.
  int captureState;
  ztInputCode capturedCode;
  char keyName[256], keyName2[256];
  // Control updates so far; an axis is stepped once for each.
  uint32_t controlFrame;
  // Per axis, the controlFrame it was last stepped in; klGetAxisValue compares the two so an axis
  // is stepped at most once per frame.
  uint32_t* axisFrame;
} kc;

klCommand* klGetCommand(int index) {
  return kc.commands && index >= 0 && index < kc.commandCount ? &kc.commands[index] : nullptr;
}

static klAxis* getAxis(int index) {
  return kc.axes && index >= 0 && index < kc.axisCount ? &kc.axes[index] : nullptr;
}

const klAxis* klGetAxis(int index) { return getAxis(index); }

int klIsControlEnabled(void) { return kc.controlEnabled; }

// Zeroes the counts along with the pointers, so every getter answers null or its default until the
// next klInitControl; controlFrame is kept.
void klFreeControl(void) {
  if (kc.commands) ZT_FREE(kc.commands);
  if (kc.axes) ZT_FREE(kc.axes);
  if (kc.axisFrame) ZT_FREE(kc.axisFrame);
  kc.commands = nullptr;
  kc.axes = nullptr;
  kc.axisFrame = nullptr;
  kc.commandCount = kc.axisCount = 0;
}

// The old tables are always freed first, so axes come back empty and must be made again. A failed
// allocation leaves that table with a count of 0 instead of failing the call; axes need both of
// their arrays.
void klInitControl(int n, int m) {
  klFreeControl();
  if (n > 0) kc.commands = (klCommand*)ZT_ALLOC(sizeof(klCommand) * (size_t)n, 0);
  if (m > 0) {
    kc.axes = (klAxis*)ZT_ALLOC(sizeof(klAxis) * (size_t)m, 0);
    kc.axisFrame = (uint32_t*)ZT_ALLOC(sizeof(uint32_t) * (size_t)m, 0);
  }
  kc.commandCount = kc.commands ? n : 0;
  kc.axisCount = kc.axes && kc.axisFrame ? m : 0;
  for (int i = 0; i < kc.commandCount; i++) kc.commands[i] = klCommand{-1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < kc.axisCount; i++) {
    kc.axes[i] = klAxis{};
    // One behind the current frame, so the first klGetAxisValue of this frame steps the axis;
    // unsigned wrap covers a controlFrame of 0.
    kc.axisFrame[i] = kc.controlFrame - 1;
  }
  kc.captureState = 0;
  kc.controlEnabled = 1;
}

// Resets the whole record: both codes become unbound and the runtime state is cleared, so any
// earlier binding must be made again afterwards.
void klMakeCommand(int index, const char* name, int flags, float delay, float rate) {
  klCommand* c = klGetCommand(index);
  if (c) *c = klCommand{-1, -1, (uint32_t)flags, 0, delay, rate, 0, 0, 0, 0};
}

void klBindCommandI(int index, int code) {
  if (klCommand* c = klGetCommand(index)) c->key1 = code;
}

void klBindCommandI2(int index, int code) {
  if (klCommand* c = klGetCommand(index)) c->key2 = code;
}

int klGetCommandBinding(int index) {
  klCommand* c = klGetCommand(index);
  return c ? c->key1 : -1;
}

int klGetCommandBinding2(int index) {
  klCommand* c = klGetCommand(index);
  return c ? c->key2 : -1;
}

void klUnbindAllCommands(void) {
  for (int i = 0; i < kc.commandCount; i++) kc.commands[i].key1 = kc.commands[i].key2 = -1;
}

float klGetCommandValue(int index) {
  klCommand* c = klGetCommand(index);
  if (!c || !c->fired) return 0.0f;
  // On the release frame the input value is already 0, so a release command reports 1 for the
  // frame it fired.
  return (c->flags & KL_COMMAND_RELEASE) ? 1.0f : c->value;
}

// The name goes into the caller's 256-byte buffer; the two getters below reuse one static buffer
// each, so a later call overwrites the earlier name.
static const char* nameOf(int code, char* buffer) {
  ztGetInputName(buffer, code, 256);
  return buffer;
}

const char* klGetCommandKeyName(int index) { return nameOf(klGetCommandBinding(index), kc.keyName); }
const char* klGetCommandKeyName2(int index) { return nameOf(klGetCommandBinding2(index), kc.keyName2); }

// Both codes add up, but two held keys read as one.
static float commandInput(const klCommand* c) {
  float value = ztGetInputValue(c->key1);
  if (c->key2 >= 0) {
    value += ztGetInputValue(c->key2);
    if (value > 1.0f) value = 1.0f;
  }
  return value;
}

// Takes what is held now as already seen, so nothing fires for it; a press
// that ended while control was off is forgotten.
void klResyncCommands(void) {
  ztUpdateInput();
  for (int i = 0; i < kc.commandCount; i++) {
    klCommand* c = &kc.commands[i];
    if (c->key1 < 0) continue;
    c->prevValue = commandInput(c);
    if (c->prevValue == 0.0f) c->state = KL_STATE_IDLE;
  }
}

// The resync makes a key held while control was off count as already seen, instead of firing a
// press.
void klEnableControl(void) {
  kc.controlEnabled = 1;
  klResyncCommands();
  ztEndTextInput();
}

void klDisableControl(void) {
  kc.controlEnabled = 0;
  ztBeginTextInput();
}

void klUpdateControl(void) {
  // While disabled, neither the input nor controlFrame advances, so axes are not stepped either. A
  // command whose first code is unbound is never stepped, even if its second code is bound.
  if (!kc.controlEnabled) return;
  ztUpdateInput();
  kc.controlFrame++;
  for (int i = 0; i < kc.commandCount; i++)
    if (kc.commands[i].key1 >= 0) klUpdateCommand(i);
}

// Time since t on the global clock, which wraps once a day.
static float elapsed(float now, float t) {
  float d = now - t;
  return d < 0.0f ? d + 86400.0f : d;
}

// Every firing calls the hook and sets fired; klUpdateCommand clears fired at the start of each
// step.
static void fire(klCommand* c, int index) {
  drelHookCommand(index);
  c->fired = 1;
}

// Four cases compare this frame's value with prevValue: a rising edge, a hold, a falling edge and
// idle. prevValue only becomes non-zero once the repeat delay has run, so until then each frame
// comes back into the press branch without firing again.
void klUpdateCommand(int index) {
  klCommand* c = klGetCommand(index);
  if (!c) return;
  float now = ztGetGlobalTime();
  float value = commandInput(c);
  c->value = value;
  c->fired = 0;
  if (value != 0.0f && c->prevValue == 0.0f) {
    if (c->state != KL_STATE_PRESSED) {
      c->state = KL_STATE_PRESSED;
      c->time = now;
      if (c->flags & (KL_COMMAND_REPEAT | KL_COMMAND_PRESS)) fire(c, index);
    }
    // With delay 0.5 and a press at t = 10, a frame at 10.2 stays in this branch; at 10.5
    // prevValue is set and the next frame enters the held branch.
    if (elapsed(now, c->time) >= c->delay) {
      c->prevValue = value;   // the next frame counts as held
      c->time = now;
    }
  } else if (value != 0.0f) {
    if (c->state != KL_STATE_HELD) {
      c->state = KL_STATE_HELD;
      c->time = now;
    }
    // With rate 0, a repeat fires on the first held frame and on every frame after it.
    if (elapsed(now, c->time) >= c->rate) {
      if (c->flags & KL_COMMAND_REPEAT) fire(c, index);
      c->prevValue = value;
      c->time = now;
    }
  } else if (c->prevValue != 0.0f || c->state == KL_STATE_PRESSED) {
    // A press let go before its repeat delay is a release too.
    c->state = KL_STATE_RELEASED;
    if (c->flags & KL_COMMAND_RELEASE) fire(c, index);
    c->prevValue = 0.0f;
    c->time = now;
  } else {
    c->state = KL_STATE_IDLE;
  }
}

// One capture spans at least three calls. Control stays off from the first call until the captured
// key is let go, then commands are resynced so the key just captured does not fire as a command.
int klGetKeyPress(void) {
  ztInputCode code;
  switch (kc.captureState) {
    case 0:
      kc.controlEnabled = 0;
      // A key still held from before the capture keeps the state at 0.
      if (!ztGetPressedCode(&code)) kc.captureState = 1;
      return -1;
    case 1:
      if (ztGetPressedCode(&code)) {
        kc.capturedCode = code;
        kc.captureState = 2;
      }
      return -1;
    default:
      // The code is returned only once every key is up again.
      if (ztGetPressedCode(&code)) return -1;
      kc.captureState = 0;
      kc.controlEnabled = 1;
      klResyncCommands();
      return kc.capturedCode;
  }
}

void klMakeAxis(int index, int positive, int negative, int mode, float step, float scale,
                float exponent) {
  klAxis* a = getAxis(index);
  if (!a) return;
  *a = klAxis{};
  // The axis keeps pointers into the command table, so it must be made after klInitControl, which
  // also resets all axes.
  a->positive = klGetCommand(positive);
  a->negative = klGetCommand(negative);
  a->mode = (uint32_t)mode;
  a->step = step;
  a->scale = scale;
  a->exponent = exponent;
}

void klConfigureAxis(int index, float scale, float exponent, float deadZone) {
  klAxis* a = getAxis(index);
  if (!a) return;
  a->scale = scale;
  a->exponent = exponent;
  a->deadZone = deadZone;
}

// Missing commands zero the axis. With neither command held, the value returns to 0 in both modes,
// so digital mode accumulates only while a key is held. In analog mode, pos 0.5, neg 0, exponent
// 2, scale 2 and deadZone 0.1 give v 0.25 and then 0.5, which passes the dead zone.
void klUpdateAxis(klAxis* a) {
  a->prevValue = a->value;
  if (!a->negative || !a->positive) {
    a->value = a->prevValue = 0.0f;
    return;
  }
  float pos = a->positive->value, neg = a->negative->value;
  if (pos == 0.0f && neg == 0.0f) {
    a->value = 0.0f;
    return;
  }
  if (a->mode) {
    if (pos != 0.0f) a->value += a->step;
    if (neg != 0.0f) a->value -= a->step;
    return;
  }
  float v = pos - neg;
  // The power is taken on the magnitude and the sign is put back, since powf of a negative base
  // with a fractional exponent gives NaN.
  if (a->exponent != 1.0f) v = v > 0.0f ? powf(v, a->exponent) : -powf(-v, a->exponent);
  v *= a->scale;
  // Any magnitude below deadZone becomes 0; a magnitude of exactly deadZone passes.
  if ((v < 0.0f && v > -a->deadZone) || (v > 0.0f && v < a->deadZone)) v = 0.0f;
  a->value = v;
}

float klGetAxisValue(int index) {
  klAxis* a = getAxis(index);
  // While control is disabled the answer is 0 and the axis is not stepped.
  if (!a || !kc.controlEnabled) return 0.0f;
  if (kc.axisFrame[index] != kc.controlFrame) {
    kc.axisFrame[index] = kc.controlFrame;
    klUpdateAxis(a);
  }
  return a->value;
}
