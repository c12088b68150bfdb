// The one-line editor of the console and of the game's text-entry dialog:
// it edits a caller's buffer with the frame's first input code. Codes below
// 256 are characters, 256 + a virtual-key code an extended key.
#pragma once

enum {
  KLU_KEY_BACKSPACE = 8, KLU_KEY_ENTER = 13, KLU_KEY_ESCAPE = 27,
  KLU_VK_END = 35, KLU_VK_HOME = 36, KLU_VK_LEFT = 37, KLU_VK_UP = 38, KLU_VK_RIGHT = 39,
  KLU_VK_DOWN = 40, KLU_VK_DELETE = 46,
};

// Edits buffer (capacity bytes with its zero): the length is its text's,
// the cursor at the end. The flag has no effect.
void kluLineEditStart(char* buffer, int capacity, int flag);
int  kluLineEditGetCursor(void);
void kluLineEditSetLocked(int locked);   // printable keys are ignored while set
// Takes one code and edits. 0 when there was none or it was consumed;
// Enter, Escape and other control characters come back as they are, other
// extended keys as their virtual-key code (Up 38, Down 40).
int  kluLineEditKey(void);
