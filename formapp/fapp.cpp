/*
 * Picks the language for the form programs' texts and shows their message boxes. The registry
 * value wins when non-empty; otherwise the first set locale variable is cut to its primary code
 * and looked up in a four-entry table, with English as the fallback. A box goes to the test hook
 * when one is set, to stderr with the default answer on a headless host, and otherwise to a host
 * form.
 */
#include "formapp/fapp.h"

#include <cstdio>
#include <cstring>

#include "host/hbox.h"
#include "host/henv.h"
#include "host/hform.h"
#include "host/hreg.h"

// Set by fappSetBoxAnswer; a null hook sends boxes to stderr or a form again.
static fappBoxAnswer fappAnswer;
static void* fappAnswerUser;

std::string fappGetLanguage(void) {
  char value[256];
  if (hostRegGetString(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Hollin Corp.\\DREL Demo", "Language",
                       value, sizeof value) &&
      value[0])
    return value;
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = hostGetEnv(name);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // "de_AT.UTF-8", "fr", "it_IT@euro": the letters before '_', '.' or '@'.
  std::string primary(locale ? locale : "", locale ? strcspn(locale, "_.@") : 0);
  static const struct {
    const char* code;
    const char* name;
  } kLanguages[] = {{"de", "German"}, {"es", "Spanish"}, {"fr", "French"}, {"it", "Italian"}};
  for (const auto& l : kLanguages)
    if (primary == l.code) return l.name;
  return "English";
}

int fappMessageBox(const char* text, const char* caption, unsigned flags) {
  if (fappAnswer) return fappAnswer(text ? text : "", caption ? caption : "", flags, fappAnswerUser);
  if (hostIsHeadless()) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return hostBoxDefaultAnswer(flags);
  }
  return hostFormMessageBox(text, caption, flags);
}

void fappSetBoxAnswer(fappBoxAnswer answer, void* user) {
  fappAnswer = answer;
  fappAnswerUser = user;
}
