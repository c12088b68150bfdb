// A FIFO that a test puts where a file is expected, with a guard: should an
// open of it wait for the other end, the guard opens both ends every few
// seconds, so that each wait ends and the test fails instead of hanging.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoGuard {
 public:
  explicit FifoGuard(std::string path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0666) == 0;
    guard_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      while (!wake_.wait_for(hold, std::chrono::seconds(3), [this] { return done_; })) {
        fired_ = true;
        for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
          int fd = open(path_.c_str(), flags);
          if (fd >= 0) close(fd);
        }
      }
    });
  }
  ~FifoGuard() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    guard_.join();
  }
  bool made() const { return made_; }
  // True once the guard had to end a wait.
  bool fired() {
    std::lock_guard<std::mutex> hold(lock_);
    return fired_;
  }

 private:
  std::string path_;
  bool made_ = false, done_ = false, fired_ = false;
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread guard_;
};
