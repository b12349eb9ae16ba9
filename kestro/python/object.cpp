#include "kestro/python/object.hpp"

#include <unordered_map>

#include "kestro/python/errors.hpp"

namespace kestro {

// The interpreter's own interning builds and hashes a new str each time just to find the old one.
// The interpreter lock guards this table, and its references are never given back.
py::handle Object::intern(const char* literal) {
  static std::unordered_map<std::string_view, py::handle> known;
  if (const auto found = known.find(literal); found != known.end()) return found->second;

  const py::handle text = own(PyUnicode_InternFromString(literal)).release();
  const char* lasting_copy = PyUnicode_AsUTF8(text.ptr());
  if (lasting_copy == nullptr) throw py::error_already_set();
  return known[lasting_copy] = text;
}

void Object::unpack_into(std::span<Object> items) const {
  const py::tuple found = own(PySequence_Tuple(ptr()));
  if (found.size() != items.size()) {
    fail(PyExc_ValueError, "expected ", items.size(), " values to unpack, got ", found.size());
  }
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = borrow(found[i]);
}

Object make_dict(Members members) {
  Object dict = py::dict();
  for (const auto& [key, value] : members) dict.set_item(key, value);
  return dict;
}

Object make_list(std::initializer_list<Object> items) {
  py::list list;
  for (const Object& item : items) list.append(item);
  return list;
}

}  // namespace kestro
