#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "kestro/python/files.hpp"

namespace kestro {

// An open directory, as a lock between threads and between processes. It needs no lock file, and
// the system releases it if its holder dies.
class DirectoryLock {
 public:
  explicit DirectoryLock(const Object& path)
      : descriptor_(global("os").call("open", path, O_RDONLY).cast<int>()) {}
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() {
    release();  // Closing would not do it while a forked child has a copy of the descriptor.
    ::close(descriptor_);
  }

  // Through the interpreter, so that other threads and signal handlers run during the wait.
  void acquire() { import_module("fcntl").call("flock", descriptor_, LOCK_EX); }
  bool try_acquire() {
    return ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  }
  void release() { ::flock(descriptor_, LOCK_UN); }

  // False once the directory has been removed, even if another has taken its place.
  bool is_at(const Object& path) const { return paths::same_entry(py::int_(descriptor_), path); }

 private:
  int descriptor_;
};

}  // namespace kestro
