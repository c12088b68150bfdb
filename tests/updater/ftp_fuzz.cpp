// The FTP site's replies, from any bytes: a server on the loopback answers
// the updater's search for a patch, each line of the input ("VERB text")
// replacing the next reply to that command ("GREET text": the greeting;
// "RTP text" and "TXT text": the patch and the notes the site holds),
// every other reply a sound one. However a
// site answers, no partial download is left and a patch is only handed on
// whole, at the size announced.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <thread>

#include "tests/updater/fuzztree.h"
#include "updater/upsites.h"

namespace {

int listenLoopback(int* port) {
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

// accept within ms, else -1
int acceptWithin(int fd, int ms, const std::atomic<bool>& stop) {
  for (int waited = 0; waited < ms && !stop; waited += 20) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) continue;
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;  // each reply goes out at once, as a real server's would
    if (c >= 0) setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return c;
  }
  return -1;
}

void sendAll(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += (size_t)n;
  }
}

class Server {
 public:
  std::map<std::string, std::deque<std::string>> overrides;
  std::string patch, notes;

  void start() {
    if (control_ < 0) control_ = listenLoopback(&port_);
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
  }
  void finish() {
    stop_ = true;
    thread_.join();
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
    sendAll(c, reply("GREET", "220 ready"));
    std::string in;
    int data = -1;
    char buf[512];
    while (!stop_) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, (size_t)n);
      for (size_t nl; (nl = in.find('\n')) != std::string::npos;) {
        std::string line = in.substr(0, nl);
        in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER") sendAll(c, reply(verb, "331 password"));
        else if (verb == "PASS") sendAll(c, reply(verb, "230 in"));
        else if (verb == "PWD") sendAll(c, reply(verb, "257 \"/\""));
        else if (verb == "CWD" || verb == "TYPE") sendAll(c, reply(verb, "250 ok"));
        else if (verb == "SIZE") sendAll(c, reply(verb, "213 " + std::to_string(file(line).size())));
        else if (verb == "EPSV" || verb == "PASV") {
          // a listener of its own for every transfer, so none takes a connection meant for another
          if (data >= 0) close(data);
          int port;
          data = listenLoopback(&port);
          std::string sound = verb == "EPSV" ? "229 passive (|||" + std::to_string(port) + "|)"
                                             : "227 passive (127,0,0,1," + std::to_string(port >> 8) + "," +
                                                   std::to_string(port & 255) + ")";
          sendAll(c, reply(verb, sound));
        } else if (verb == "RETR") {
          sendAll(c, "150 sending\r\n");
          int dc = data < 0 ? -1 : acceptWithin(data, 1000, stop_);
          if (dc >= 0) {
            sendAll(dc, file(line));
            close(dc);
          }
          sendAll(c, reply(verb, "226 sent"));
        } else if (verb == "QUIT") {
          sendAll(c, reply(verb, "221 bye"));
        } else {
          sendAll(c, reply(verb, "502 not here"));
        }
      }
    }
    if (data >= 0) close(data);
    close(c);
  }

  void serve() {
    while (!stop_) {
      int c = acceptWithin(control_, 1 << 30, stop_);
      if (c >= 0) session(c);
    }
  }

  int control_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Report : public upReport {
 public:
  std::string installDir;
  int applied = 0;
  void memoAdd(const std::string&) override {}
  void memoReplaceLast(const std::string&) override {}
  void memoRemoveLast() override {}
  void status(const std::string&) override {}
  void progress(int64_t total, int64_t now) override {
    if (now < 0 || (total > 0 && now > total)) __builtin_trap();
  }
  void show(const std::string&) override {}
  void showError(const std::string&) override {}
  bool pickFile(const std::string&, const std::string&, std::string*) override { return false; }
  void closeEnabled(bool) override {}
  void pump() override {}
  void applyPatch(const std::string&, const std::string& patch) override {
    applied++;
    hostFsInfo info;
    if (patch != installDir + "drel(1)0.rtp" || !hostFsStat(patch.c_str(), &info) || info.kind != HFS_FILE)
      __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  server.overrides.clear();
  server.patch = "DRELPTCH patch bytes";
  server.notes = "notes";
  std::string text(data, data + size);
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string verb = line.substr(0, sp), rest = line.substr(sp + 1);
    if (verb == "RTP") server.patch = rest;
    else if (verb == "TXT") server.notes = rest;
    else server.overrides[verb].push_back(rest);
  }

  const std::string& dir = fuzztree::scratch("ftp_fuzz");
  fuzztree::make(dir, {});
  upSettings s;
  s.installDir = dir + "/";
  s.major = "1";
  s.minor = "0";
  s.timeoutMs = 500;
  server.start();
  Report report;
  report.installDir = s.installDir;
  s.port = server.port();
  upUpdater(s, &report).patchFromSites({{"127.0.0.1", "/patches"}});
  server.finish();

  for (const auto& item : fuzztree::read(dir)) {
    const std::string& rel = item.first;
    if (rel == "temp.0" || (rel.size() > 5 && rel.compare(rel.size() - 5, 5, ".part") == 0)) __builtin_trap();
  }
  if (report.applied > 1) __builtin_trap();
  return 0;
}
