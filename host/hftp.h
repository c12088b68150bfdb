// FTP client for the updater, on libcurl: passive, binary, FTP only, no
// proxy. One control connection is kept from Connect to Disconnect, and
// every operation runs on it. Every wait is bounded: connecting, each reply
// and a transfer slower than 1 byte/s for the time-out all fail.
#pragma once
#include <cstdint>
#include <string>

struct hostFtp;

struct hostFtpConfig {
  std::string host;
  int port = 21;
  std::string user = "anonymous";
  std::string password;
  int timeoutMs = 10000;
};

// Called while an operation waits or transfers: total bytes (0 while
// unknown) and bytes so far. Returning nonzero aborts the operation.
typedef int (*hostFtpProgress)(void* user, int64_t total, int64_t now);

enum { HFTP_OK = 0, HFTP_FAILED = 1, HFTP_ABORTED = 2 };

hostFtp* hostFtpCreate(void);
void hostFtpDestroy(hostFtp* ftp);
// While an operation runs, progress is called (null: never aborted).
void hostFtpSetProgress(hostFtp* ftp, hostFtpProgress progress, void* user);

// Connects and logs in; HFTP_*.
int hostFtpConnect(hostFtp* ftp, const hostFtpConfig& config);
// "CWD ." on the kept connection, timed by the host counter into *ms.
int hostFtpPing(hostFtp* ftp, double* ms);
// The size of dir/name by SIZE, without transferring it: HFTP_* and *size.
// A reply that is not plain decimal digits fails.
int hostFtpSize(hostFtp* ftp, const std::string& dir, const std::string& name, int64_t* size);
// Downloads dir/name in binary mode to the file localPath (created or
// truncated), expecting exactly size bytes (from hostFtpSize): a byte more
// stops the transfer unwritten, fewer fail it. *received counts the bytes
// written. HFTP_*.
int hostFtpDownload(hostFtp* ftp, const std::string& dir, const std::string& name,
                    const std::string& localPath, int64_t size, int64_t* received);
void hostFtpDisconnect(hostFtp* ftp);

// The URL of dir/name on host:port: each part of dir percent-encoded, a
// leading "/" (an absolute directory) as "%2F", "." parts dropped.
std::string hostFtpUrl(const std::string& host, int port, const std::string& dir, const std::string& name);
