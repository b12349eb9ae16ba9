#include "kestro/python/object.hpp"

#include "kestro/python/errors.hpp"

namespace kestro {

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
