// Lines for people. They go through the interpreter's print, so redirection works as usual.
#pragma once

#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {

// Prints the concatenated parts. A line that standard output cannot encode is printed with
// escapes: reporting a failure must not become a second one.
template <class... Parts>
void print_line(const Parts&... parts) {
  const Object line = concat(parts...);
  const Object print = global("print");
  catching(
      PyExc_UnicodeEncodeError, [&] { print(line); },
      [&](auto&&) { print(line.call("encode", "ascii", "backslashreplace").call("decode")); });
}

}  // namespace kestro
