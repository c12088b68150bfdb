// Modal message boxes. They work before any window exists. With no display,
// or with DREL_HEADLESS=1, the caption and text go to stderr and the box
// answers OK at once, so a headless run never blocks. Fuzz builds answer
// OK without a word.
#pragma once

enum {
  HOST_MB_OK = 0x00,
  HOST_MB_OKCANCEL = 0x01,
  HOST_MB_YESNO = 0x04,
  HOST_MB_ICONERROR = 0x10,       // the same as the stop icon
  HOST_MB_ICONQUESTION = 0x20,
  HOST_MB_ICONWARNING = 0x30,
  HOST_MB_DEFBUTTON2 = 0x100,
  HOST_MB_ICONHAND = 0x10,        // stop icon
  HOST_MB_ICONEXCLAMATION = 0x30,
  HOST_MB_ICONINFORMATION = 0x40,
};
enum { HOST_IDOK = 1, HOST_IDCANCEL = 2, HOST_IDYES = 6, HOST_IDNO = 7 };

int hostMessageBox(void* owner, const char* text, const char* caption, unsigned flags);
// The answer a box of these flags gives by its default button alone.
int hostBoxDefaultAnswer(unsigned flags);
int hostIsHeadless(void);
