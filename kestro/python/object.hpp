// The one type in which Python values travel through kestro.
//
// Values stay Python objects from end to end: a std::string would lose lone surrogates, a long
// would lose huge integers. Everything here needs the interpreter lock, and reports a Python
// exception by throwing py::error_already_set.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <concepts>
#include <initializer_list>
#include <span>
#include <utility>

namespace kestro {

namespace py = pybind11;
using namespace py::literals;

// A strong reference whose operations mean what they mean in Python. Never make one static: its
// destructor would run after the interpreter is gone.
class Object : public py::object {
 public:
  Object() : py::object(py::none()) {}
  Object(const py::object& value) : py::object(value) {}
  Object(py::object&& value) : py::object(std::move(value)) {}
  Object(std::same_as<bool> auto flag) : py::object(py::bool_(flag)) {}
  // Interned, and so never freed: for names and fixed texts only.
  Object(const char* literal) : Object(borrow(intern(literal))) {}

  // Takes over the new reference that a C API call returned, or throws its error.
  static Object own(PyObject* result) {
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
  }
  static Object borrow(py::handle value) { return py::reinterpret_borrow<py::object>(value); }

  // pybind11's conversion tests the pointer. Say is_true() or is_none().
  explicit operator bool() const = delete;
  bool is_true() const { return checked(PyObject_IsTrue(ptr())); }
  bool is_text() const { return PyUnicode_Check(ptr()); }
  // Python's `value or fallback`.
  Object or_else(Object fallback) const { return is_true() ? *this : std::move(fallback); }
  // Python's `fallback if value is None else value`.
  Object if_none(Object fallback) const { return is_none() ? std::move(fallback) : *this; }

  bool operator==(const Object& other) const { return compare(other, Py_EQ); }
  bool operator!=(const Object& other) const { return !(*this == other); }
  bool operator<=(const Object& other) const { return compare(other, Py_LE); }

  Object attr(const Object& name) const { return own(PyObject_GetAttr(ptr(), name.ptr())); }
  void set_attr(const Object& name, const Object& value) const {
    checked(PyObject_SetAttr(ptr(), name.ptr(), value.ptr()));
  }

  bool contains(const Object& item) const {
    return checked(PySequence_Contains(ptr(), item.ptr()));
  }
  Object operator[](const Object& key) const { return own(PyObject_GetItem(ptr(), key.ptr())); }
  void set_item(const Object& key, const Object& value) const {
    checked(PyObject_SetItem(ptr(), key.ptr(), value.ptr()));
  }
  void del_item(const Object& key) const { checked(PyObject_DelItem(ptr(), key.ptr())); }

  // Keyword arguments are written "name"_a = value.
  template <class... Arguments>
  Object operator()(Arguments&&... arguments) const {
    return py::object::operator()(interned(std::forward<Arguments>(arguments))...);
  }
  template <class... Arguments>
  Object call(const Object& method, Arguments&&... arguments) const {
    return attr(method)(std::forward<Arguments>(arguments)...);
  }

  // The items of an iterable that must have exactly N: `auto [a, b] = pair.unpack<2>()`.
  template <std::size_t N>
  std::array<Object, N> unpack() const {
    std::array<Object, N> items;
    unpack_into(items);
    return items;
  }

 private:
  static py::handle intern(const char* literal);
  template <class Argument>
  static decltype(auto) interned(Argument&& argument) {
    if constexpr (std::convertible_to<Argument, const char*>) {
      return Object(argument);
    } else {
      return std::forward<Argument>(argument);
    }
  }
  static int checked(int status) {
    if (status < 0) throw py::error_already_set();
    return status;
  }
  bool compare(const Object& other, int operation) const {
    return checked(PyObject_RichCompareBool(ptr(), other.ptr(), operation));
  }
  void unpack_into(std::span<Object> items) const;
};

using Members = std::initializer_list<std::pair<Object, Object>>;

Object make_dict(Members members = {});
Object make_list(std::initializer_list<Object> items = {});

}  // namespace kestro
