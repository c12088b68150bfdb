// ftpd.py's servers on the loopback for the updater's tests, and a port
// for them.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// A port free on the loopback addresses, as far as one can tell.
inline int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// ftpd.py with the given sites; stopped by closing its input.
class Servers {
 public:
  Servers(int port, const std::string& log, const std::vector<std::string>& sites) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", DREL_SOURCE_DIR "/tests/updater/ftpd.py",
                                       std::to_string(port), log};
      args.insert(args.end(), sites.begin(), sites.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    char buf[6] = {};
    ready_ = read(out[0], buf, 5) == 5 && std::string(buf) == "ready";
    output_ = out[0];
  }
  ~Servers() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (output_ >= 0) close(output_);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  bool ready_ = false;
};
