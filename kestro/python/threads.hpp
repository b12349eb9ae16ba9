// Waiting, and keeping threads apart. Nothing here waits while it holds the interpreter lock.
#pragma once

#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {

void sleep_seconds(auto seconds) { global("time").call("sleep", seconds); }

inline Object make_lock() { return global("threading").call("Lock"); }

// Holds a threading.Lock until its scope ends.
class LockGuard {
 public:
  explicit LockGuard(const Object& lock) : release_(lock.attr("release")) { lock.call("acquire"); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  // Releasing a lock that is held cannot fail.
  ~LockGuard() { Py_XDECREF(PyObject_CallNoArgs(release_.ptr())); }

 private:
  Object release_;
};

}  // namespace kestro
