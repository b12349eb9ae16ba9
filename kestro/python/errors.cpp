#include "kestro/python/errors.hpp"

#include <new>
#include <stdexcept>

namespace kestro {

Object type_name(const Object& value) { return Object::own(PyType_GetName(Py_TYPE(value.ptr()))); }

Object error_text(const Object& exception) {
  const Object text = boundary([&] { return str(exception); }, [](auto&&) { return Object(); });
  return text.or_else(type_name(exception));
}

void hand_error_to_python() noexcept {
  try {
    throw;
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::invalid_argument& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
  }
}

}  // namespace kestro
