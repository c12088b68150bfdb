// Site probing and download against real FTP servers on loopback
// (tests/updater/ftpd.py), and the file method, through a recording report.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/hclock.h"
#include "host/hftp.h"
#include "host/hsign.h"
#include "tests/updater/ftpservers.h"
#include "tests/updater/ftpsite.h"
#include "tools/patchwrite.h"
#include "updater/drelpatch.h"
#include "updater/upsites.h"

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Report : upReport {
  std::vector<std::string> memo, shown, errors, statuses;
  std::vector<std::pair<int64_t, int64_t>> progresses;
  std::vector<std::pair<std::string, std::string>> applied;
  std::function<void()> onPump, onMemo, onApply;
  std::string pick;
  bool pickOk = true;
  std::string pickedTitle, proposed;
  bool closeOn = true, applyForReal = false;
  unsigned result = ~0u;

  void memoAdd(const std::string& l) override {
    memo.push_back(l);
    if (onMemo) onMemo();
  }
  // These two expect a line already added by memoAdd, since back() and pop_back() on an empty memo
  // have no line to act on.
  void memoReplaceLast(const std::string& l) override { memo.back() = l; }
  void memoRemoveLast() override { memo.pop_back(); }
  // Consecutive repeats are dropped, so a status set again on every pump is recorded once; tests
  // read the last distinct status or search the list for one.
  void status(const std::string& t) override {
    if (statuses.empty() || statuses.back() != t) statuses.push_back(t);
  }
  void progress(int64_t total, int64_t now) override { progresses.push_back({total, now}); }
  void show(const std::string& t) override { shown.push_back(t); }
  void showError(const std::string& t) override { errors.push_back(t); }
  // The title and proposed name are kept for checks, pick is handed back as the user's choice, and
  // pickOk lets a test play a cancel.
  bool pickFile(const std::string& title, const std::string& prop, std::string* chosen) override {
    pickedTitle = title;
    proposed = prop;
    *chosen = pick;
    return pickOk;
  }
  void closeEnabled(bool on) override { closeOn = on; }
  void pump() override {
    if (onPump) onPump();
  }
  // The expectation checks that the updater disables closing before any application. With
  // applyForReal the quoted directory and patch path form a command line for drelPatchApply32, and
  // its code replaces the ~0u sentinel in result.
  void applyPatch(const std::string& dir, const std::string& patch) override {
    EXPECT_FALSE(closeOn);
    applied.push_back({dir, patch});
    if (onApply) onApply();
    if (applyForReal) {
      std::string cmd = "\"" + dir + "\" \"" + patch + "\"";
      result = drelPatchApply32(cmd.c_str(), nullptr, 1);
    }
  }
};

// Each text is its own marker, so a test can tell which message the updater emitted;
// "langDownloading..." in a later check shows the updater can append to a text.
upTexts texts() {
  upTexts t;
  t.downloading = "langDownloading";
  t.ftpError = "langFTPError";
  t.downloadAborted = "langDownloadAborted";
  t.sizeReq = "langSizeReq";
  t.upToDate = "langUpToDate";
  t.connecting = "langConnecting";
  t.errorConnecting = "langErrorConnecting";
  t.delayedPatch = "langDelayedPatch";
  t.locatePatchFile = "langLocatePatchFile";
  t.patchFileUnknown = "langPatchFileUnknown";
  return t;
}

// Pings read the counter twice; each pair is as far apart as the test says.
std::vector<uint64_t> gPingMicros;
// Reset in SetUp and per case, since each even/odd pair of reads must line up with one ping.
size_t gReads = 0;
// Read n returns 1000000*(n/2), and the odd read of a pair adds gPingMicros[n/2], or 1000 past the
// list's end. At a frequency of 1000000 these are microseconds: with {3000, 5000}, reads 0 to 3
// give 0, 3000, 1000000 and 1005000, which are pings of 3 ms and 5 ms.
uint64_t scriptedCounter() {
  size_t n = gReads++;
  uint64_t base = 1000000 * (n / 2);
  size_t ping = n / 2;
  return n % 2 == 0 ? base : base + (ping < gPingMicros.size() ? gPingMicros[ping] : 1000);
}

class Sites : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own numbered directory, cleared first in case an earlier run left files
    // there.
    root = fs::absolute("sites" + std::to_string(counter++));
    fs::remove_all(root);
    install = root / "inst";
    fs::create_directories(install);
    log = (root / "ftp.log").string();
    port = freePort();
    settings.installDir = install.string() + "/";
    // Major "1000" and minor "0" make the file names drel(1000)0.rtp and drel(1000)0.txt, as
    // upPatchName builds them.
    settings.major = "1000";
    settings.minor = "0";
    settings.password = "updater@example.com";
    settings.port = port;
    settings.texts = texts();
    gReads = 0;
    gPingMicros.clear();
  }
  void TearDown() override {
    // The real clock is restored even when a test stopped at a failed ASSERT before its own reset.
    hostClockOverride(nullptr, 0);
    fs::remove_all(root);
  }
  // A site root holding the patch (and its notes) in dir.
  fs::path site(const std::string& name, const std::string& dir, const std::string& patch, bool notes = true) {
    fs::path r = root / name;
    fs::create_directories(r / dir);
    // An empty patch leaves no patch file, which is how a site without the patch is built.
    if (!patch.empty()) writeText(r / dir / "drel(1000)0.rtp", patch);
    // The notes use CRLF line ends; the expected memo lines "Changes in one" and "second line"
    // show that the updater splits them into lines without the CR.
    if (notes) writeText(r / dir / "drel(1000)0.txt", "Changes in " + name + "\r\nsecond line\r\n");
    return r;
  }
  std::vector<std::string> logged(const std::string& address) {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(address + " ", 0) == 0) out.push_back(line.substr(address.size() + 1));
    return out;
  }
  // rfind(prefix, 0) == 0 is a starts-with test, so "RETR" counts every retrieval while "RETR
  // drel(1000)0.rtp" counts only the patch.
  static int count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // A fresh updater is built per call and kept in the fixture, so hooks such as onPump can call
  // updater->requestAbort() while patchFromSites runs.
  void run(const std::vector<std::string>& values) {
    std::vector<upSite> list;
    for (const std::string& v : values) list.push_back(upSplitSite(v));
    updater = std::make_unique<upUpdater>(settings, &report);
    updater->patchFromSites(list);
  }

  fs::path root, install;
  std::string log;
  int port = 0;
  upSettings settings;
  Report report;
  std::unique_ptr<upUpdater> updater;
  // Static, so every test in one process gets a distinct directory.
  static inline int counter = 0;
};

TEST(SiteValues, SplitAndCheck) {
  struct Split {
    const char *value, *host, *dir;
  } splits[] = {{"ftp.example.com", "ftp.example.com", "."},
                {"ftp.example.com/pub/drel", "ftp.example.com", "/pub/drel"},
                {"10.0.0.1/", "10.0.0.1", "/"},
                {"", "", "."}};
  for (const Split& s : splits) {
    upSite site = upSplitSite(s.value);
    EXPECT_EQ(site.host, s.host);
    EXPECT_EQ(site.dir, s.dir);
  }
  for (const char* good : {"ftp.example.com", "a-b.c9", "127.0.0.1", "localhost"})
    EXPECT_TRUE(upHostValid(good)) << good;
  // Rejected hosts cover a port, a user, an underscore, hyphens at a label's edge, an empty label,
  // an octet over 255 and a three-part number.
  for (const char* bad : {"", "-a.com", "a-.com", "a..com", "a_b.com", "256.1.1.1", "1.2.3", "host:21", "a b",
                          "user@host"})
    EXPECT_FALSE(upHostValid(bad)) << bad;
  for (const char* good : {".", "/pub", "/pub/a b", "dir"}) EXPECT_TRUE(upDirValid(good)) << good;
  // ".." segments and control characters such as CR, LF and tab are refused.
  for (const char* bad : {"/pub/../etc", "..", "/a\r\nRETR x", "/a\tb"}) EXPECT_FALSE(upDirValid(bad)) << bad;
  for (const char* good : {"0", "1000", "999999999"}) EXPECT_TRUE(upVersionValid(good)) << good;
  // Only plain digits of at most nine places pass: "1000000000" has ten.
  for (const char* bad : {"", "1000000000", "1.0", "-1", " 1", "1a"}) EXPECT_FALSE(upVersionValid(bad)) << bad;
  EXPECT_EQ(upPatchName("2", "1", ".rtp"), "drel(2)1.rtp");
  EXPECT_EQ(upPatchName("2", "1", ".txt"), "drel(2)1.txt");
}

TEST(SiteValues, UrlsEscapeEveryPart) {
  struct Case {
    const char *dir, *name, *url;
  } cases[] = {
      {".", "drel(2)1.rtp", "ftp://h:21/drel%282%291.rtp"},
      {"", "f", "ftp://h:21/f"},
      {"/pub", "f", "ftp://h:21/%2F/pub/f"},
      {"/", "f", "ftp://h:21/%2F/f"},
      {"dir", "f", "ftp://h:21/dir/f"},
      {"dir/./sub/", "a b", "ftp://h:21/dir/sub/a%20b"},
      {"/a%b/c?d", "x#y", "ftp://h:21/%2F/a%25b/c%3Fd/x%23y"},
      {"/\xc3\xa9t\xc3\xa9", "f;type=a", "ftp://h:21/%2F/%C3%A9t%C3%A9/f%3Btype%3Da"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostFtpUrl("h", 21, c.dir, c.name), c.url) << c.dir;
}

TEST_F(Sites, ChoosesTheFastestSiteWithThePatchAndAppliesIt) {
  uint8_t seed[32] = {9};
  drelPatchSettings ps{};
  // The public key derived from the seed is configured, so a patch that pwBuild signs with the
  // same seed can be applied.
  hostEd25519Public(seed, ps.publicKey);
  drelPatchConfigure(&ps);
  fs::create_directories(root / "fresh");
  writeText(root / "fresh/readme.txt", "patched");
  std::vector<pwItem> items;
  std::string err;
  // Diffing the empty install against the fresh tree yields a patch that adds readme.txt.
  ASSERT_TRUE(pwDiffTrees(install.string(), (root / "fresh").string(), PW_SMALLEST, &items, &err));
  std::vector<uint8_t> bytes = pwBuild({}, items, seed);
  std::string patch(bytes.begin(), bytes.end());
  site("one", "pub", patch);
  site("two", ".", "");
  site("three", ".", patch);
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string(), "127.0.0.2=" + (root / "two").string(),
                        "127.0.0.3=" + (root / "three").string()});
  ASSERT_TRUE(s.ready());
  gPingMicros = {3000, 5000, 5000};  // two, one, three: one and three tie
  hostClockOverride(scriptedCounter, 1000000);
  report.applyForReal = true;
  bool sawTemp = false;
  report.onPump = [&] { sawTemp = sawTemp || fs::exists(install / "temp.0"); };
  run({"127.0.0.9", "127.0.0.2", "127.0.0.1/pub", "127.0.0.3", "", "127.0.0.3"});
  // Reset before any ASSERT can return early, since TearDown restores only the clock, not the
  // patch configuration.
  hostClockOverride(nullptr, 0);
  drelPatchConfigure(nullptr);

  std::vector<std::string> memo = {"127.0.0.9 ---", "127.0.0.2    3ms", "127.0.0.1    5ms", "127.0.0.3    5ms",
                                   "Connecting to 127.0.0.1", "", "Changes in one", "second line"};
  EXPECT_EQ(report.memo, memo);
  EXPECT_TRUE(report.errors.empty());
  ASSERT_EQ(report.applied.size(), 1u);
  EXPECT_EQ(report.applied[0].first, install.string());
  EXPECT_EQ(report.applied[0].second, (install / "drel(1000)0.rtp").string());
  EXPECT_EQ(report.result, DRELPATCH_APPLIED);
  EXPECT_EQ(readText(install / "readme.txt"), "patched");
  EXPECT_EQ(readText(install / "drel(1000)0.rtp"), patch);  // both stay
  EXPECT_TRUE(fs::exists(install / "drel(1000)0.txt"));
  EXPECT_FALSE(fs::exists(install / "drel(1000)0.rtp.part"));
  EXPECT_TRUE(sawTemp);
  EXPECT_FALSE(fs::exists(install / "temp.0"));
  EXPECT_TRUE(report.closeOn);
  // probing pings on the login's connection, then fetches the patch as a test
  for (const char* a : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    std::vector<std::string> l = logged(a);
    // Each server logs the login first, so USER and PASS lead every log.
    ASSERT_GE(l.size(), 3u) << a;
    EXPECT_EQ(l[0], "USER anonymous");
    EXPECT_EQ(l[1], "PASS updater@example.com");
    EXPECT_EQ(count(l, "CWD ."), 1);
  }
  EXPECT_EQ(count(logged("127.0.0.2"), "RETR"), 0);
  EXPECT_EQ(count(logged("127.0.0.3"), "RETR"), 1);
  EXPECT_EQ(count(logged("127.0.0.3"), "RETR drel(1000)0.rtp"), 1);
  std::vector<std::string> one = logged("127.0.0.1");
  EXPECT_GE(count(one, "CWD pub"), 2);  // "/pub" as "/", then "pub"
  EXPECT_EQ(count(one, "RETR drel(1000)0.txt"), 1);
  // Site one serves the patch twice, once for the probe's test download and once for the final
  // download; three, which lost the tie, only for the test, and two has nothing to retrieve.
  EXPECT_EQ(count(one, "RETR drel(1000)0.rtp"), 2);
  // the progress of the patch's download, to its end
  ASSERT_FALSE(report.progresses.empty());
  // The last progress report equals (size, size), so progress ran to the end of the patch.
  EXPECT_EQ(report.progresses.back(), std::make_pair((int64_t)patch.size(), (int64_t)patch.size()));
  EXPECT_NE(std::find(report.statuses.begin(), report.statuses.end(), "langDownloading..."), report.statuses.end());
}

// Directories relative to the login's and absolute ones, on one kept connection.
TEST_F(Sites, ClientFindsFilesByRelativeAndAbsoluteDirectories) {
  // The nested directory with a space checks that names are sent whole.
  site("one", "pub/sub dir", "0123456789");
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string()});
  ASSERT_TRUE(s.ready());
  hostFtp* ftp = hostFtpCreate();
  hostFtpConfig config;
  config.host = "127.0.0.1";
  config.port = port;
  ASSERT_EQ(hostFtpConnect(ftp, config), HFTP_OK);
  double ms = -1;
  EXPECT_EQ(hostFtpPing(ftp, &ms), HFTP_OK);
  EXPECT_GE(ms, 0);
  int64_t size = -1, got = -1;
  // Relative, absolute and "."-laden spellings with a trailing slash all reach the same 10-byte
  // file.
  for (const char* dir : {"pub/sub dir", "/pub/sub dir", "./pub/./sub dir/"}) {
    EXPECT_EQ(hostFtpSize(ftp, dir, "drel(1000)0.rtp", &size), HFTP_OK) << dir;
    EXPECT_EQ(size, 10);
  }
  // "pub" lacks the file and "nowhere" does not exist, so both queries fail.
  EXPECT_EQ(hostFtpSize(ftp, "pub", "drel(1000)0.rtp", &size), HFTP_FAILED);
  EXPECT_EQ(hostFtpSize(ftp, "nowhere", "drel(1000)0.rtp", &size), HFTP_FAILED);
  std::string local = (root / "got").string();
  EXPECT_EQ(hostFtpDownload(ftp, "pub/sub dir", "drel(1000)0.rtp", local, 10, &got), HFTP_OK);
  EXPECT_EQ(got, 10);
  EXPECT_EQ(readText(local), "0123456789");
  // A single USER shows that every query and download used the one connection.
  EXPECT_EQ(count(logged("127.0.0.1"), "USER"), 1);
  // a file larger or smaller than the size the caller expects fails
  for (int64_t expected : {4, 20}) {
    EXPECT_EQ(hostFtpDownload(ftp, "pub/sub dir", "drel(1000)0.rtp", local, expected, &got), HFTP_FAILED);
    // got never goes past the smaller of the expected and the real size.
    EXPECT_LE(got, std::min<int64_t>(expected, 10));
  }
  hostFtpDestroy(ftp);
}

// A site as near as the loopback answers a passive request within
// microseconds, before the client has finished sending it: every download
// still gets its data connection and arrives whole.
TEST_F(Sites, ClientDownloadsFromASiteThatAnswersAtOnce) {
  FtpSite near;
  near.patch = std::string(3000, 'p');
  near.start();
  hostFtp* ftp = hostFtpCreate();
  hostFtpConfig config;
  config.host = "127.0.0.1";
  config.port = near.port();
  // The timeout bounds each round, so a data connection that never opens fails that round instead
  // of stalling the loop.
  config.timeoutMs = 500;
  const std::string local = (root / "near").string();
  for (int i = 0; i < 500; i++) {   // the client's fault showed in one download of a few
    SCOPED_TRACE(i);
    ASSERT_EQ(hostFtpConnect(ftp, config), HFTP_OK);
    int64_t size = -1, got = -1;
    ASSERT_EQ(hostFtpSize(ftp, ".", "drel(1000)0.rtp", &size), HFTP_OK);
    ASSERT_EQ(hostFtpDownload(ftp, ".", "drel(1000)0.rtp", local, size, &got), HFTP_OK);
    EXPECT_EQ(got, 3000);
    // Reconnecting every round makes each round run a fresh login and passive handshake.
    hostFtpDisconnect(ftp);
  }
  hostFtpDestroy(ftp);
}

// Only plain digits are a size; a transfer stops at the size it was given.
TEST_F(Sites, ClientReadsSizeRepliesStrictly) {
  struct Case {
    const char* reply;
    int64_t size;  // -1: the query fails
  } cases[] = {{"1000", 1000}, {"-5", -1}, {"x5", -1}, {"abc", -1}, {"5 bytes", -1}, {"1234567890123456789", -1}};
  std::vector<std::string> sites;
  for (size_t i = 0; i < std::size(cases); i++)
    sites.push_back("127.0.0." + std::to_string(i + 1) + "=" + root.string() + ",lie=" + cases[i].reply);
  Servers s(port, log, sites);
  ASSERT_TRUE(s.ready());
  hostFtp* ftp = hostFtpCreate();
  hostFtpConfig config;
  config.port = port;
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].reply);
    config.host = "127.0.0." + std::to_string(i + 1);
    ASSERT_EQ(hostFtpConnect(ftp, config), HFTP_OK);
    // size starts at 0, so expecting -1 proves that a failed query writes -1.
    int64_t size = 0;
    EXPECT_EQ(hostFtpSize(ftp, ".", "any", &size), cases[i].size < 0 ? HFTP_FAILED : HFTP_OK);
    EXPECT_EQ(size, cases[i].size);
  }
  // the first server streams zeros past the 1000 bytes it announced
  config.host = "127.0.0.1";
  ASSERT_EQ(hostFtpConnect(ftp, config), HFTP_OK);
  int64_t got = -1;
  EXPECT_EQ(hostFtpDownload(ftp, ".", "any", (root / "zeros").string(), 1000, &got), HFTP_FAILED);
  EXPECT_LE(got, 1000);
  hostFtpDestroy(ftp);
}

// A terabyte announced and zeros streamed, a size past the patch's limit,
// a negative one, or more bytes than announced: each site fails, nothing is
// left on the disk. Notes that lie are skipped and the patch still comes.
TEST_F(Sites, LyingSizesFailTheSiteAndFillNothing) {
  // This site has a 3000-byte patch and no notes; its server lies only for .txt files.
  site("notes", ".", std::string(3000, 'n'), false);
  const char* lies[] = {"1099511627776", "2147483649", "-5", "1000"};
  std::vector<std::string> sites, list;
  for (size_t i = 0; i < std::size(lies); i++) {
    list.push_back("127.0.0." + std::to_string(i + 1));
    sites.push_back(list.back() + "=" + root.string() + ",lie=" + lies[i]);
  }
  sites.push_back("127.0.0.9=" + (root / "notes").string() + ",lie=1099511627776,only=.txt");
  Servers s(port, log, sites);
  ASSERT_TRUE(s.ready());
  run(list);
  EXPECT_EQ(report.memo.back(), "langUpToDate");
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.applied.empty());
  EXPECT_TRUE(fs::is_empty(install));
  for (const auto& p : report.progresses) EXPECT_LE(p.second, p.first);
  // The first three fail at the size reply, before any RETR; the fourth announces 1000, is
  // retrieved once and fails on the extra bytes.
  for (int i = 1; i <= 3; i++) EXPECT_EQ(count(logged("127.0.0." + std::to_string(i)), "RETR"), 0) << i;
  EXPECT_EQ(count(logged("127.0.0.4"), "RETR"), 1);

  report = Report();
  // Alone, the notes site is chosen: the notes' false size is passed over, and the memo ends with
  // the empty line where notes would follow.
  run({"127.0.0.9"});
  ASSERT_EQ(report.applied.size(), 1u);
  EXPECT_EQ(report.memo.back(), "");
  EXPECT_EQ(count(logged("127.0.0.9"), "RETR drel(1000)0.txt"), 0);
  EXPECT_EQ(readText(install / "drel(1000)0.rtp"), std::string(3000, 'n'));
  EXPECT_FALSE(fs::exists(install / "drel(1000)0.txt"));
  EXPECT_FALSE(fs::exists(install / "drel(1000)0.txt.part"));
}

TEST_F(Sites, ReportsUpToDateWhenNoReachedSiteHasThePatch) {
  site("one", ".", "");
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string()});
  ASSERT_TRUE(s.ready());
  // The list holds a site without the patch, a missing directory, a host with an underscore and a
  // dir with ".."; the invalid values still get a "---" line, and "langUpToDate" follows them.
  run({"127.0.0.1", "127.0.0.1/missing dir", "bad_host", "127.0.0.1/../etc"});
  ASSERT_EQ(report.memo.size(), 5u);
  EXPECT_EQ(report.memo[2], "bad_host ---");
  EXPECT_EQ(report.memo[3], "127.0.0.1 ---");
  EXPECT_EQ(report.memo[4], "langUpToDate");
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.applied.empty());
  // The status is cleared to "" at the end.
  EXPECT_EQ(report.statuses.back(), "");
  EXPECT_EQ(count(logged("127.0.0.1"), "CWD missing dir"), 1);
}

// A site that answers the size but whose transfer fails never counts, however
// fast it answers; the test copy is gone either way.
TEST_F(Sites, OnlyASiteWhoseTestDownloadArrivesIsChosen) {
  site("refuse", ".", std::string(5000, 'r'));
  site("cut", ".", std::string(5000, 'c'));
  site("good", ".", std::string(5000, 'g'));
  // The refuse and cut options make site one refuse RETR and site two stop after 1000 bytes; only
  // site three delivers.
  Servers s(port, log, {"127.0.0.1=" + (root / "refuse").string() + ",refuse=RETR",
                        "127.0.0.2=" + (root / "cut").string() + ",cut=1000", "127.0.0.3=" + (root / "good").string()});
  ASSERT_TRUE(s.ready());
  hostClockOverride(scriptedCounter, 1000000);
  struct Case {
    std::vector<std::string> list;
    std::string line;
  } cases[] = {{{"127.0.0.1", "127.0.0.2", "127.0.0.3"}, "Connecting to 127.0.0.3"},
               {{"127.0.0.1", "127.0.0.2"}, "langUpToDate"}};
  for (const Case& c : cases) {
    report = Report();
    // Both counters are reset each case, since every probe's pair of reads must start from the
    // first ping.
    gReads = 0;
    gPingMicros = {1000, 2000, 3000};
    run(c.list);
    EXPECT_EQ(std::count(report.memo.begin(), report.memo.end(), c.line), 1);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.applied.size(), c.list.size() == 3 ? 1u : 0u);
    EXPECT_FALSE(fs::exists(install / "temp.0"));
  }
  // Sites one and two each got two patch RETRs in total: the test download of each case, never a
  // final one.
  for (const char* a : {"127.0.0.1", "127.0.0.2"}) EXPECT_EQ(count(logged(a), "RETR drel(1000)0.rtp"), 2) << a;
}

TEST_F(Sites, ReportsAnFtpErrorWhenNoSiteAnswers) {
  // Both an empty value alone and two unreachable addresses give exactly one FTP error and the
  // status langErrorConnecting.
  for (std::vector<std::string> list : {std::vector<std::string>{""}, {"127.0.0.9", "127.0.0.8/pub"}}) {
    report = Report();
    run(list);
    EXPECT_EQ(report.errors, std::vector<std::string>{"langFTPError"});
    EXPECT_EQ(report.statuses.back(), "langErrorConnecting");
    EXPECT_TRUE(report.applied.empty());
  }
  // After the loop, report holds the second case: a "---" line for each of its two addresses.
  EXPECT_TRUE(report.memo.size() == 2 && report.memo[0] == "127.0.0.9 ---");
}

TEST_F(Sites, FetchesNothingForABadVersion) {
  site("one", ".", "patch");
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string()});
  ASSERT_TRUE(s.ready());
  // An empty, non-digit or ten-digit minor is refused before any connection, so the server log
  // stays empty.
  for (const char* minor : {"", "1x", "1234567890"}) {
    settings.minor = minor;
    report = Report();
    run({"127.0.0.1"});
    EXPECT_EQ(report.errors, std::vector<std::string>{"langFTPError"});
    EXPECT_TRUE(report.memo.empty());
  }
  EXPECT_TRUE(logged("127.0.0.1").empty());
}

TEST_F(Sites, AbortWhileProbingEndsAfterTheSite) {
  site("one", ".", "patch");
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string(), "127.0.0.2=" + (root / "one").string()});
  ASSERT_TRUE(s.ready());
  report.onPump = [this] { updater->requestAbort(); };
  run({"127.0.0.1", "127.0.0.2"});
  EXPECT_EQ(report.memo, std::vector<std::string>{"127.0.0.1 ---"});
  EXPECT_TRUE(report.applied.empty());
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(logged("127.0.0.2").empty());
  EXPECT_FALSE(fs::exists(install / "drel(1000)0.rtp"));
}

// Close during the test download while probing, and during the download itself.
TEST_F(Sites, AbortWhileDownloadingLeavesNothing) {
  site("one", ".", std::string(200000, 'p'));
  // Throttling the 200000-byte patch spreads the download over many pumps, so an abort lands
  // mid-transfer.
  Servers s(port, log, {"127.0.0.1=" + (root / "one").string() + ",throttle=65536"});
  ASSERT_TRUE(s.ready());
  for (bool probing : {true, false}) {
    SCOPED_TRACE(probing);
    report = Report();
    bool chosen = false;
    // The connect line marks the choice; clearing progress there leaves only the final download's
    // reports.
    report.onMemo = [&] {
      if (report.memo.back() == "Connecting to 127.0.0.1") {
        chosen = true;
        report.progresses.clear();
      }
    };
    report.onPump = [&] {
      // With probing true, chosen is still false, so the abort hits the test download; with it
      // false, the abort waits for the final one. Either way it waits for the first bytes.
      if (chosen != probing && !report.progresses.empty() && report.progresses.back().second > 0)
        updater->requestAbort();
    };
    run({"127.0.0.1"});
    EXPECT_EQ(report.shown, std::vector<std::string>{"langDownloadAborted"});
    EXPECT_TRUE(report.applied.empty());
    EXPECT_TRUE(report.errors.empty());
    for (const char* left : {"drel(1000)0.rtp", "drel(1000)0.rtp.part", "temp.0"})
      EXPECT_FALSE(fs::exists(install / left)) << left;
    // A last progress between 0 and 200000 shows the abort came mid-transfer.
    int64_t last = report.progresses.back().second;
    EXPECT_GT(last, 0);
    EXPECT_LT(last, 200000);
  }
}

// A site that loses its patch, or serves less of it, once it was chosen is
// an FTP error, never "up to date", and leaves no partial file.
TEST_F(Sites, AFailedFinalDownloadIsAnError) {
  // The site starts without a patch; its path is kept so each round can write and then change it.
  fs::path patch = site("gone", ".", "") / "drel(1000)0.rtp";
  Servers s(port, log, {"127.0.0.1=" + (root / "gone").string()});
  ASSERT_TRUE(s.ready());
  for (bool shorten : {false, true}) {
    SCOPED_TRACE(shorten);
    // Rewritten in full each round, since the previous round removed or shortened it.
    writeText(patch, std::string(100000, 'g'));
    report = Report();
    report.onMemo = [&] {
      // The empty memo line, added once the site is chosen and before the notes, triggers the
      // change just before the final download.
      if (!report.memo.back().empty()) return;
      if (shorten) writeText(patch, std::string(5000, 'g'));
      else fs::remove(patch);
    };
    run({"127.0.0.1"});
    EXPECT_EQ(report.errors, std::vector<std::string>{"langFTPError"});
    EXPECT_EQ(std::count(report.memo.begin(), report.memo.end(), "langUpToDate"), 0);
    EXPECT_TRUE(report.applied.empty());
    EXPECT_FALSE(fs::exists(install / "drel(1000)0.rtp"));
    EXPECT_FALSE(fs::exists(install / "drel(1000)0.rtp.part"));
  }
}

// The one test that waits out the 10 s limit: a site that accepts and
// never greets is passed over.
TEST_F(Sites, ASilentSiteTimesOut) {
  site("one", ".", "");
  Servers s(port, log, {"127.0.0.1=silent", "127.0.0.2=" + (root / "one").string()});
  ASSERT_TRUE(s.ready());
  run({"127.0.0.1", "127.0.0.2"});
  ASSERT_EQ(report.memo.size(), 3u);
  EXPECT_EQ(report.memo[0], "127.0.0.1 ---");
  EXPECT_EQ(report.memo[2], "langUpToDate");
}

TEST_F(Sites, FileMethodCopiesAppliesAndRemovesTheCopy) {
  // The notes use bare LF ends and still become two memo lines.
  writeText(root / "picked/drel(1000)0.rtp", "the patch");
  writeText(root / "picked/drel(1000)0.txt", "notes\nmore notes");
  report.pick = (root / "picked/drel(1000)0.rtp").string();
  upUpdater u(settings, &report);
  u.patchFromFile();
  EXPECT_EQ(report.pickedTitle, "langLocatePatchFile");
  EXPECT_EQ(report.proposed, "drel(1000)0.rtp");
  EXPECT_EQ(report.memo, (std::vector<std::string>{"notes", "more notes"}));
  ASSERT_EQ(report.applied.size(), 1u);
  // A patch picked outside the install is copied to patch.rtp there, applied, and the copy
  // removed; the original stays.
  EXPECT_EQ(report.applied[0].second, (install / "patch.rtp").string());
  EXPECT_FALSE(fs::exists(install / "patch.rtp"));
  EXPECT_TRUE(fs::exists(root / "picked/drel(1000)0.rtp"));

  // the installation's own patch.rtp is applied where it is, and kept
  writeText(install / "patch.rtp", "in place");
  report = Report();
  report.pick = (install / "patch.rtp").string();
  u.patchFromFile();
  ASSERT_EQ(report.applied.size(), 1u);
  EXPECT_EQ(readText(install / "patch.rtp"), "in place");

  // a file that cannot be read is reported; a cancel does nothing
  report = Report();
  report.pick = (root / "nowhere.rtp").string();
  u.patchFromFile();
  EXPECT_EQ(report.errors, std::vector<std::string>{"langPatchFileUnknown"});
  report = Report();
  // A cancelled pick applies, shows and reports nothing.
  report.pickOk = false;
  u.patchFromFile();
  EXPECT_TRUE(report.applied.empty() && report.errors.empty() && report.shown.empty());
}

// The patch callback's id 26 during the application asks for the notice.
TEST_F(Sites, ShowsTheDelayedPatchNoticeAfterTheApplication) {
  // applyForReal stays false, so the single byte is never parsed as a patch.
  writeText(root / "p.rtp", "x");
  report.pick = (root / "p.rtp").string();
  upUpdater u(settings, &report);
  // setDelayedPatch is called during applyPatch, and the notice is expected afterwards.
  report.onApply = [&u] { u.setDelayedPatch(); };
  u.patchFromFile();
  EXPECT_EQ(report.shown, std::vector<std::string>{"langDelayedPatch"});
}

}  // namespace
