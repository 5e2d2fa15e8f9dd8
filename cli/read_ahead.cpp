/*
 * A second thread reads the stream into two buffers in turn while the caller works on the chunk it
 * was lent. The mutex guards the full flags, and the condition variable wakes either side when one
 * changes. The caller must stop at the first empty chunk.
 */
#include "cli/read_ahead.h"

#include <cerrno>

ReadAhead::ReadAhead(std::FILE* stream) : stream_(stream), reader_(&ReadAhead::read_all, this) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The join waits out a read in progress, so the stream must stay open until then.
  reader_.join();
}

void ReadAhead::read_all() {
  std::vector<unsigned char> chunk(chunk_size);
  for (int i = 0;; i ^= 1) {
    std::size_t const got = std::fread(chunk.data(), 1, chunk.size(), stream_);
    int const error = std::ferror(stream_) ? (errno != 0 ? errno : EIO) : 0;
    chunk.resize(got);

    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !full_[i]; });
    if (stop_) return;
    buffers_[i].swap(chunk);
    full_[i] = true;
    if (error != 0) error_ = error;
    lock.unlock();
    changed_.notify_all();
    // A short chunk is the last one: the end of the stream or a failed read.
    if (got < chunk_size) return;
    // The swap left the other buffer's old vector here, at first perhaps empty, so its size is
    // restored before the next read.
    chunk.resize(chunk_size);
  }
}

const std::vector<unsigned char>& ReadAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (lent_) {
    // The caller is done with the chunk it had.
    bool const last = buffers_[turn_].size() < chunk_size;
    full_[turn_] = false;
    lent_ = false;
    turn_ ^= 1;
    changed_.notify_all();
    if (last) {
      static const std::vector<unsigned char> none;
      return none;
    }
  }
  changed_.wait(lock, [&] { return full_[turn_]; });
  lent_ = true;
  return buffers_[turn_];
}
