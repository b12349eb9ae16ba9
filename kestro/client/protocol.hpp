// What clients and the server must agree on, beyond the routes themselves.
#pragma once

#include "kestro/python/shape.hpp"
#include "kestro/python/text.hpp"

namespace kestro::protocol {

// The final status of a task.
inline constexpr const char* kCompleted = "completed";

// The member of a container record that holds the enciphered source.
inline constexpr const char* kSourceKey = "filtered_source_code";
// The kind of source ("cspl") that is Python.
inline constexpr const char* kPythonSource = "fython";

// JSON reads deeper values than pickle writes, and one such value in the server's state would make
// every later save fail.
inline constexpr int kMaxNesting = 500;

inline bool nests_too_deeply(const Object& value) { return nests_deeper_than(value, kMaxNesting); }

inline Object nesting_complaint(const char* what) {
  return concat(what, " is nested more than ", kMaxNesting, " levels deep");
}

}  // namespace kestro::protocol
