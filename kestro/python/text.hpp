// Python texts: building them, and crossing to and from C++ without loss.
#pragma once

#include <string>
#include <string_view>

#include "kestro/python/object.hpp"

namespace kestro {

// These two are inverse for every str: a lone surrogate travels as its three-byte form.
std::string to_utf8(const Object& text);
Object from_utf8(std::string_view bytes);

// The content of a bytes object, valid as long as the object lives.
std::string_view bytes_view(const Object& bytes);
std::string_view bytes_view(Object&&) = delete;

Object str(const Object& value);
Object repr(const Object& value);

// The text forms of the parts, one after the other.
template <class... Parts>
Object concat(const Parts&... parts) {
  const py::tuple values = py::make_tuple(parts...);
  py::list texts;
  for (py::handle value : values) texts.append(str(Object::borrow(value)));
  return Object("").call("join", texts);
}

}  // namespace kestro
