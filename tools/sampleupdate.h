// The updater's English texts in the sample data's update.ini: the
// [ProgressEnglish] and [PatchEnglish] sections, CRLF lines.
#pragma once
#include <string>

std::string sdUpdaterTexts();
