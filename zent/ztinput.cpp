#include "zent/ztinput.h"

ztInputEvent ztInputEvents[ZT_MAX_INPUT_EVENTS];
int ztInputEventCount;
int ztInputTextMode;
int ztInputMode;

void ztBeginTextInput(void) {
  ztInputTextMode = 1;
  ztInputEventCount = 0;
}

void ztEndTextInput(void) {
  ztInputTextMode = 0;
  ztInputEventCount = 0;
}

void ztAddTextEvent(int code) {
  if (!ztInputTextMode || code <= 0 || ztInputEventCount >= ZT_MAX_INPUT_EVENTS) return;
  ztInputEvents[ztInputEventCount++] = {code, 1.0f};
}

int ztHasInputEvents(void) { return ztInputEventCount > 0; }

float ztGetInputValue(ztInputCode code) {
  float sum = 0.0f;
  for (int i = 0; i < ztInputEventCount; i++)
    if (ztInputEvents[i].code == code) sum += ztInputEvents[i].value;
  return sum;
}

ztInputCode ztTakeInputCode(void) {
  ztInputCode code = ztInputEventCount > 0 ? ztInputEvents[0].code : 0;
  ztInputEventCount = 0;
  return code;
}

int ztIsPlayingBack(void) { return ztInputMode == ZT_INPUT_PLAYING; }
