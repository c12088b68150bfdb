// An FTP site on the loopback for the updater's tests: the replies a sound
// site gives to what the updater asks, each replaceable in turn per verb,
// one patch and one notes file, answers as fast as the loopback carries
// them, and a stop that ends it at once wherever it waits.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <string>
#include <thread>

namespace ftpsite {

inline int listenLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, (sockaddr*)&a, &len) != 0)
    __builtin_trap();
  *port = ntohs(a.sin_port);
  return fd;
}

// Waits up to ms for fd to be readable, or for the wake pipe: true for fd.
inline bool readable(int fd, int wake, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  return poll(p, 2, ms) > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
}

// accept within ms, else -1
inline int acceptWithin(int fd, int wake, int ms) {
  if (!readable(fd, wake, ms)) return -1;
  int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  int one = 1;  // each reply goes out at once, as a real server's would
  if (c >= 0) setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return c;
}

inline void sendAll(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += (size_t)n;
  }
}

}  // namespace ftpsite

class FtpSite {
 public:
  std::map<std::string, std::deque<std::string>> overrides;   // by verb, the next replies in order
  std::string patch, notes;
  // A client quiet this long after a reply is waiting on the site, which
  // then hangs up; -1: never.
  int quietMs = -1;

  FtpSite() = default;
  FtpSite(const FtpSite&) = delete;
  FtpSite& operator=(const FtpSite&) = delete;
  ~FtpSite() {
    if (thread_.joinable()) finish();
    for (int fd : {control_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }

  void start() {
    if (control_ < 0) {
      control_ = ftpsite::listenLoopback(&port_);
      if (pipe2(wake_, O_CLOEXEC) != 0) __builtin_trap();
    }
    thread_ = std::thread([this] { serve(); });
  }
  // The client has finished: the site stops at once, wherever it waits.
  void finish() {
    char b = 1;
    if (write(wake_[1], &b, 1) != 1) __builtin_trap();
    thread_.join();
    if (read(wake_[0], &b, 1) != 1) __builtin_trap();
  }
  int port() const { return port_; }

 private:
  std::string reply(const std::string& verb, const std::string& sound) {
    auto it = overrides.find(verb);
    if (it == overrides.end() || it->second.empty()) return sound + "\r\n";
    std::string r = it->second.front() + "\r\n";
    it->second.pop_front();
    return r;
  }
  const std::string& file(const std::string& line) const {
    return line.size() > 4 && line.compare(line.size() - 4, 4, ".txt") == 0 ? notes : patch;
  }

  void session(int c) {
    ftpsite::sendAll(c, reply("GREET", "220 ready"));
    std::string in;
    int data = -1;
    char buf[512];
    for (;;) {
      if (!ftpsite::readable(c, wake_[0], quietMs)) break;   // stopped, or the client waits on the site: hang up
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, (size_t)n);
      for (size_t nl; (nl = in.find('\n')) != std::string::npos;) {
        std::string line = in.substr(0, nl);
        in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER") ftpsite::sendAll(c, reply(verb, "331 password"));
        else if (verb == "PASS") ftpsite::sendAll(c, reply(verb, "230 in"));
        else if (verb == "PWD") ftpsite::sendAll(c, reply(verb, "257 \"/\""));
        else if (verb == "CWD" || verb == "TYPE") ftpsite::sendAll(c, reply(verb, "250 ok"));
        else if (verb == "SIZE") ftpsite::sendAll(c, reply(verb, "213 " + std::to_string(file(line).size())));
        else if (verb == "EPSV" || verb == "PASV") {
          // a listener of its own for every transfer, so none takes a connection meant for another
          if (data >= 0) close(data);
          int port;
          data = ftpsite::listenLoopback(&port);
          std::string sound = verb == "EPSV" ? "229 passive (|||" + std::to_string(port) + "|)"
                                             : "227 passive (127,0,0,1," + std::to_string(port >> 8) + "," +
                                                   std::to_string(port & 255) + ")";
          ftpsite::sendAll(c, reply(verb, sound));
        } else if (verb == "RETR") {
          ftpsite::sendAll(c, "150 sending\r\n");
          // a client that failed its data connection has said so by now
          int dc = data < 0 ? -1 : ftpsite::acceptWithin(data, wake_[0], quietMs < 0 ? 1000 : quietMs);
          if (dc >= 0) {
            ftpsite::sendAll(dc, file(line));
            close(dc);
          }
          ftpsite::sendAll(c, reply(verb, "226 sent"));
        } else if (verb == "QUIT") {
          ftpsite::sendAll(c, reply(verb, "221 bye"));
        } else {
          ftpsite::sendAll(c, reply(verb, "502 not here"));
        }
      }
    }
    if (data >= 0) close(data);
    close(c);
  }

  void serve() {
    for (int c; (c = ftpsite::acceptWithin(control_, wake_[0], -1)) >= 0;) session(c);
  }

  int control_ = -1, port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};
