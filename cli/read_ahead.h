// Reads a stream in large chunks on a second thread, so that the next chunk
// is on its way while the caller hashes the last one. Three chunks at most
// (one being read, one ready, one lent): constant memory for any length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

class ReadAhead {
 public:
  static constexpr std::size_t chunk_size = 1 << 20;

  explicit ReadAhead(std::FILE* stream);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk, valid until the next call; empty at the end of the stream.
  // After a read error the chunks end early and error_number() is set.
  const std::vector<unsigned char>& next();
  int error_number() const { return error_; }

 private:
  void read_all();

  std::FILE* stream_;
  std::vector<unsigned char> buffers_[2];
  bool full_[2] = {false, false};
  int error_ = 0;
  bool stop_ = false;
  int turn_ = 0;  // the buffer the caller gets next
  bool lent_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread reader_;
};
