#include "host/hftp.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/hclock.h"

struct hostFtp {
  CURL* curl = nullptr;
  CURLM* multi = nullptr;   // runs every operation and keeps the connection between them
  hostFtpConfig config;
  bool connected = false;
  hostFtpProgress progress = nullptr;
  void* user = nullptr;
  bool aborted = false;
  int64_t expected = -1;   // the size of the running download
  std::string sizeReply;   // the text after "213 " of the last size reply
  char error[CURL_ERROR_SIZE] = "";
  std::string lastError;
};

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string encodePart(const std::string& part) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int onProgress(void* p, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
  hostFtp* ftp = static_cast<hostFtp*>(p);
  if (ftp->expected >= 0) {
    dlTotal = ftp->expected;
    if (dlNow > dlTotal) dlNow = dlTotal;  // the excess is refused unwritten
  }
  if (ftp->progress && ftp->progress(ftp->user, dlTotal, dlNow)) {
    ftp->aborted = true;
    return 1;
  }
  return 0;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The control connection's replies; only the size reply is kept.
size_t onReply(char* data, size_t size, size_t count, void* p) {
  size_t n = size * count;
  if (n >= 4 && std::memcmp(data, "213 ", 4) == 0) static_cast<hostFtp*>(p)->sizeReply.assign(data + 4, n - 4);
  return n;
}

// Decimal digits and the line's end, nothing else: no sign, no text
// around the number, at most 18 digits.
bool readSize(const std::string& text, int64_t* size) {
  size_t end = text.find_last_not_of(" \r\n");
  if (end == std::string::npos || end >= 18) return false;
  int64_t v = 0;
  for (size_t i = 0; i <= end; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *size = v;
  return true;
}

struct Sink {
  FILE* f;
  int64_t room;
  bool over;
};

// A byte beyond the announced size fails the transfer before it is written.
size_t toFile(char* data, size_t size, size_t count, void* p) {
  Sink* sink = static_cast<Sink*>(p);
  size_t n = size * count;
  if ((uint64_t)n > (uint64_t)sink->room) {
    sink->over = true;
    return 0;
  }
  size_t written = fwrite(data, 1, n, sink->f);
  sink->room -= (int64_t)written;
  return written;
}

// The settings every request starts from, for dir/name (bodiless: the
// request transfers no file); the handle keeps its connection.
void baseOptions(hostFtp* ftp, const std::string& dir, const std::string& name, bool bodiless) {
  CURL* c = ftp->curl;
  curl_easy_reset(c);
  const hostFtpConfig& k = ftp->config;
  curl_easy_setopt(c, CURLOPT_URL, hostFtpUrl(k.host, k.port, dir, name).c_str());
  if (bodiless) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  long seconds = (k.timeoutMs + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PORT, (long)k.port);
  curl_easy_setopt(c, CURLOPT_USERNAME, k.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, k.password.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, (long)k.timeoutMs);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive: EPSV, then PASV
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, (long)CURLFTPMETHOD_MULTICWD);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, ftp->error);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, ftp);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  ftp->error[0] = 0;
  ftp->aborted = false;
}

// The longest wait between two turns of the library's state machine.
constexpr int kTurnMs = 10;

// The operation in short turns. When a passive reply comes in the very turn
// that sent its command (a near site answers within microseconds), the
// library may leave the data connection unstarted until its next timer,
// which is the end of the connect time-out, and then fail it: a turn at
// least every few milliseconds starts it instead.
CURLcode drive(hostFtp* ftp) {
  if (curl_multi_add_handle(ftp->multi, ftp->curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode rc = CURLE_FAILED_INIT;
  int running = 1;
  while (running) {
    if (curl_multi_perform(ftp->multi, &running) != CURLM_OK) break;
    if (running && curl_multi_poll(ftp->multi, nullptr, 0, kTurnMs, nullptr) != CURLM_OK) break;
  }
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(ftp->multi, &left))
    if (m->msg == CURLMSG_DONE && m->easy_handle == ftp->curl) rc = m->data.result;
  curl_multi_remove_handle(ftp->multi, ftp->curl);
  return rc;
}

int perform(hostFtp* ftp) {
  CURLcode rc = drive(ftp);
  if (rc == CURLE_OK) return HFTP_OK;
  ftp->lastError = ftp->error[0] ? ftp->error : curl_easy_strerror(rc);
  if (ftp->aborted || rc == CURLE_ABORTED_BY_CALLBACK) return HFTP_ABORTED;
  return HFTP_FAILED;
}

}  // namespace

std::string hostFtpUrl(const std::string& host, int port, const std::string& dir, const std::string& name) {
  std::string url = "ftp://" + host + ":" + std::to_string(port) + "/";
  size_t start = 0;
  if (!dir.empty() && dir[0] == '/') {
    url += "%2F/";
    start = 1;
  }
  while (start <= dir.size()) {
    size_t slash = dir.find('/', start);
    if (slash == std::string::npos) slash = dir.size();
    std::string part = dir.substr(start, slash - start);
    if (!part.empty() && part != ".") url += encodePart(part) + "/";
    start = slash + 1;
  }
  return url + encodePart(name);
}

hostFtp* hostFtpCreate(void) {
  globalInit();
  hostFtp* ftp = new hostFtp;
  ftp->curl = curl_easy_init();
  ftp->multi = curl_multi_init();
  if (!ftp->curl || !ftp->multi) {
    hostFtpDestroy(ftp);
    return nullptr;
  }
  return ftp;
}

void hostFtpDestroy(hostFtp* ftp) {
  if (!ftp) return;
  if (ftp->multi) curl_multi_cleanup(ftp->multi);
  if (ftp->curl) curl_easy_cleanup(ftp->curl);
  delete ftp;
}

void hostFtpSetProgress(hostFtp* ftp, hostFtpProgress progress, void* user) {
  ftp->progress = progress;
  ftp->user = user;
}

int hostFtpConnect(hostFtp* ftp, const hostFtpConfig& config) {
  hostFtpDisconnect(ftp);
  ftp->config = config;
  baseOptions(ftp, ".", "", true);
  int r = perform(ftp);
  ftp->connected = r == HFTP_OK;
  return r;
}

int hostFtpPing(hostFtp* ftp, double* ms) {
  if (!ftp->connected) return HFTP_FAILED;
  baseOptions(ftp, ".", "", true);
  curl_slist* quote = curl_slist_append(nullptr, "CWD .");
  curl_easy_setopt(ftp->curl, CURLOPT_QUOTE, quote);
  uint64_t start = hostCounter();
  int r = perform(ftp);
  uint64_t end = hostCounter();
  curl_easy_setopt(ftp->curl, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(quote);
  long fresh = 0;
  curl_easy_getinfo(ftp->curl, CURLINFO_NUM_CONNECTS, &fresh);
  if (r == HFTP_OK && fresh != 0) {
    ftp->lastError = "the connection was not kept";
    r = HFTP_FAILED;
  }
  *ms = (double)(end - start) * 1000.0 / (double)hostCounterFrequency();
  return r;
}

int hostFtpSize(hostFtp* ftp, const std::string& dir, const std::string& name, int64_t* size) {
  *size = -1;
  if (!ftp->connected) return HFTP_FAILED;
  baseOptions(ftp, dir, name, true);
  // The reply is read here: the library takes the digits at the end of any text.
  curl_easy_setopt(ftp->curl, CURLOPT_HEADERFUNCTION, onReply);
  curl_easy_setopt(ftp->curl, CURLOPT_HEADERDATA, ftp);
  ftp->sizeReply.clear();
  int r = perform(ftp);
  if (r == HFTP_OK && !readSize(ftp->sizeReply, size)) {
    ftp->lastError = "no size in the reply \"" + ftp->sizeReply + "\"";
    r = HFTP_FAILED;
  }
  return r;
}

int hostFtpDownload(hostFtp* ftp, const std::string& dir, const std::string& name,
                    const std::string& localPath, int64_t size, int64_t* received) {
  *received = 0;
  if (!ftp->connected || size < 0) return HFTP_FAILED;
  // never through a link someone left under the name
  int fd = open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f) {
    if (fd >= 0) close(fd);
    ftp->lastError = "cannot write " + localPath;
    return HFTP_FAILED;
  }
  baseOptions(ftp, dir, name, false);
  // The size the caller was given is the only one trusted, not one the
  // library asks again or reads from the transfer's reply.
  curl_easy_setopt(ftp->curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  Sink sink = {f, size, false};
  curl_easy_setopt(ftp->curl, CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(ftp->curl, CURLOPT_WRITEDATA, &sink);
  ftp->expected = size;
  int r = perform(ftp);
  ftp->expected = -1;
  if (fflush(f) != 0 && r == HFTP_OK) r = HFTP_FAILED;
  long pos = ftell(f);
  if (fclose(f) != 0 && r == HFTP_OK) r = HFTP_FAILED;
  *received = pos < 0 ? 0 : pos;
  if (sink.over) {
    ftp->lastError = "more than the " + std::to_string(size) + " bytes announced";
    r = HFTP_FAILED;
  } else if (r == HFTP_OK && *received != size) {
    ftp->lastError = "the transfer ended after " + std::to_string(*received) + " of " + std::to_string(size) + " bytes";
    r = HFTP_FAILED;
  }
  return r;
}

void hostFtpDisconnect(hostFtp* ftp) {
  if (!ftp->connected) return;
  // The connection is kept by the multi handle: a fresh one drops it.
  curl_multi_cleanup(ftp->multi);
  ftp->multi = curl_multi_init();
  ftp->connected = false;
}

