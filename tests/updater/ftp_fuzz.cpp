// The FTP site's replies, from any bytes: a server on the loopback answers
// the updater's search for a patch, each line of the input ("VERB text")
// replacing the next reply to that command ("GREET text": the greeting;
// "RTP text" and "TXT text": the patch and the notes the site holds),
// every other reply a sound one. However a
// site answers, no partial download is left and a patch is only handed on
// whole, at the size announced.
//
// The site never lets the client wait out a time-out: a client that says
// nothing for a moment after a reply is waiting for more than the reply
// gave, and the site hangs up on it, which the client meets at once and
// handles as it would the time-out. So an input takes milliseconds.
#include <cstddef>
#include <cstdint>

#include "tests/updater/ftpsite.h"
#include "tests/updater/fuzztree.h"
#include "updater/upsites.h"

namespace {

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
  static FtpSite server;
  server.quietMs = 100;   // far above the client's pace between commands, far below its time-outs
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
