/*
 * Keeps a single editing state (buffer, capacity, length, cursor, lock) over a caller's
 * zero-terminated buffer: kluLineEditStart points it at a buffer, and kluLineEditKey edits that
 * buffer with the next input code. Length and cursor are never read back from the buffer, so a
 * caller that changes the buffer must start the editor again.
 */
#include "klu/klulineedit.h"

#include <cstring>

#include "zent/ztinput.h"

namespace {

// Until a buffer is given the editor works on an empty one of its own.
char noBuffer[1];

struct LineEdit {
  char* buffer;
  int capacity, length, cursor;
  int locked;
} edit = {noBuffer, 1, 0, 0, 0};

void removeAt(int at) {
  // Moves the tail and its zero one place left: "abc" with at 1 moves the two bytes "c" and zero,
  // giving "ac".
  memmove(edit.buffer + at, edit.buffer + at + 1, (size_t)(edit.length - at));
  edit.length--;
}

int extendedKey(int vk) {
  switch (vk) {
    case KLU_VK_LEFT: if (edit.cursor > 0) edit.cursor--; return 0;
    case KLU_VK_RIGHT: if (edit.cursor < edit.length) edit.cursor++; return 0;
    case KLU_VK_END: edit.cursor = edit.length; return 0;
    case KLU_VK_HOME: edit.cursor = 0; return 0;
    case KLU_VK_DELETE: if (edit.cursor < edit.length) removeAt(edit.cursor); return 0;
    default: return vk;
  }
}

}  // namespace

void kluLineEditStart(char* buffer, int capacity, int flag) {
  if (!buffer || capacity < 1) {
    buffer = noBuffer;
    capacity = 1;
  }
  edit.buffer = buffer;
  edit.capacity = capacity;
  // At most capacity - 1 characters are counted, and the zero written after them cuts an
  // unterminated buffer to fit.
  edit.length = (int)strnlen(buffer, (size_t)capacity - 1);
  buffer[edit.length] = 0;
  edit.cursor = edit.length;
}

int kluLineEditGetCursor(void) { return edit.cursor; }

void kluLineEditSetLocked(int locked) { edit.locked = locked; }

int kluLineEditKey(void) {
  int code = ztTakeInputCode();
  if (code <= 0) return 0;
  if (code >= ZT_CODE_TEXT_EXTENDED) return extendedKey(code - ZT_CODE_TEXT_EXTENDED);
  if (code == KLU_KEY_ENTER || code == KLU_KEY_ESCAPE) return code;
  if (code == KLU_KEY_BACKSPACE) {
    if (edit.cursor > 0) removeAt(--edit.cursor);
    return 0;
  }
  if (code < 32) return code;
  // One byte is kept for the zero; the move of length - cursor + 1 bytes shifts the tail together
  // with its zero.
  if (!edit.locked && edit.length < edit.capacity - 1) {
    memmove(edit.buffer + edit.cursor + 1, edit.buffer + edit.cursor, (size_t)(edit.length - edit.cursor + 1));
    edit.buffer[edit.cursor++] = (char)code;
    edit.length++;
  }
  return 0;
}
