// The program's entry: the command line is rebuilt from argv as the
// run-time start-up would pass it (the text after the program name, the
// arguments separated by single spaces) and handed to WinMain.
#include <string>

#include "zent/ztmain.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  static char instance;
  return WinMain(&instance, nullptr, line.c_str(), 1);
}
