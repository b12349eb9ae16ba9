#include "kestro/python/shape.hpp"

#include <algorithm>

#include "kestro/python/errors.hpp"

namespace kestro {
namespace {

constexpr std::size_t kBytesPerObject = 8;

bool is_sequence(PyObject* value) { return PyList_Check(value) || PyTuple_Check(value); }

// No Python code runs during a walk, so the borrowed children stay valid.
template <class Test>
bool any_child(PyObject* value, Test&& test) {
  if (is_sequence(value)) {
    PyObject** items = PySequence_Fast_ITEMS(value);
    return std::any_of(items, items + PySequence_Fast_GET_SIZE(value), test);
  }
  PyObject* key = nullptr;
  PyObject* member = nullptr;
  for (Py_ssize_t position = 0; PyDict_Next(value, &position, &key, &member);) {
    if (test(key) || test(member)) return true;
  }
  return false;
}

bool has_children(PyObject* value) { return is_sequence(value) || PyDict_Check(value); }

std::size_t own_bytes(PyObject* value) {
  if (PyUnicode_Check(value)) return kBytesPerObject + PyUnicode_GET_LENGTH(value);
  if (PyBytes_Check(value)) return kBytesPerObject + PyBytes_GET_SIZE(value);
  if (PyLong_Check(value)) return kBytesPerObject + _PyLong_NumBits(value) / 8;
  return kBytesPerObject;
}

bool overdraws(PyObject* value, std::size_t& bytes_left) {
  const std::size_t bytes = own_bytes(value);
  if (bytes > bytes_left) return true;
  bytes_left -= bytes;
  if (!has_children(value)) return false;

  if (Py_EnterRecursiveCall(" while measuring a value") != 0) throw py::error_already_set();
  const Finally leave(Py_LeaveRecursiveCall);
  return any_child(value, [&](PyObject* child) { return overdraws(child, bytes_left); });
}

}  // namespace

bool nests_deeper_than(py::handle value, int levels) {
  const auto too_deep = [&](PyObject* child) { return nests_deeper_than(child, levels - 1); };
  return has_children(value.ptr()) && (levels == 0 || any_child(value.ptr(), too_deep));
}

bool unfolds_beyond(py::handle value, std::size_t bytes) { return overdraws(value.ptr(), bytes); }

}  // namespace kestro
