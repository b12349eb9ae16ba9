#include "kestro/python/text.hpp"

#include "kestro/python/errors.hpp"

namespace kestro {

std::string to_utf8(const Object& text) {
  if (!text.is_text()) fail(PyExc_TypeError, "expected str, not ", type_name(text));
  const Object bytes = Object::own(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
  return std::string(bytes_view(bytes));
}

Object from_utf8(std::string_view bytes) {
  return Object::own(PyUnicode_DecodeUTF8(bytes.data(), std::ssize(bytes), "surrogatepass"));
}

std::string_view bytes_view(const Object& bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) < 0) throw py::error_already_set();
  return {data, static_cast<std::size_t>(size)};
}

Object str(const Object& value) { return Object::own(PyObject_Str(value.ptr())); }

Object repr(const Object& value) { return Object::own(PyObject_Repr(value.ptr())); }

}  // namespace kestro
