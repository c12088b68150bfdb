// A stand-in for the game and the updater: appends its name, arguments and
// working directory to $FAKEGAME_LOG, then ends as $FAKEGAME_END says
// ("exit N" or "signal N"; exit 0 without it).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  std::ofstream log(getenv("FAKEGAME_LOG") ? getenv("FAKEGAME_LOG") : "/dev/null", std::ios::app);
  log << std::filesystem::path(argv[0]).filename().string();
  for (int i = 1; i < argc; i++) log << ' ' << argv[i];
  log << " in " << std::filesystem::current_path().string() << "\n";
  log.close();
  const char* end = getenv("FAKEGAME_END");
  int n = 0;
  if (end && sscanf(end, "signal %d", &n) == 1) raise(n);
  if (end && sscanf(end, "exit %d", &n) == 1) return n;
  return 0;
}
