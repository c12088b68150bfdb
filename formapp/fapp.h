// The form programs' start-up that the launcher and the updater share:
// the user's language and their message boxes.
#pragma once
#include <string>

// The language of the texts, "English", "German", "Spanish", "French" or
// "Italian": the registry's HKEY_LOCAL_MACHINE "SOFTWARE\Hollin Corp.\DREL
// Demo" value "Language" when it is not empty, else the primary language of
// the locale (the first set of LC_ALL, LC_MESSAGES and LANG).
std::string fappGetLanguage(void);

// A message box with caption, text and HOST_MB_* flags (host/hbox.h: OK,
// OK/Cancel or Yes/No, icon, second button as the default); its answer,
// HOST_IDOK, HOST_IDCANCEL, HOST_IDYES or HOST_IDNO. A headless run (host/hbox.h) writes caption and
// text to stderr and answers the default button.
int fappMessageBox(const char* text, const char* caption, unsigned flags);

// Tests: every box goes to answer instead (null: boxes again).
typedef int (*fappBoxAnswer)(const char* text, const char* caption, unsigned flags, void* user);
void fappSetBoxAnswer(fappBoxAnswer answer, void* user);
