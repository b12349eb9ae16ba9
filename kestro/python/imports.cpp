#include "kestro/python/imports.hpp"

#include "kestro/python/errors.hpp"

namespace kestro {

Object import_module(const char* name) { return Object::own(PyImport_ImportModule(name)); }

Object import_from(const char* module, const char* name) {
  const Object source = import_module(module);
  if (py::hasattr(source, name)) return source.attr(name);

  const Object file = py::getattr(source, "__file__", py::none());
  const Object message = concat("cannot import name '", name, "' from '", module, "' (",
                                file.or_else("unknown location"), ")");
  PyErr_SetImportError(message.ptr(), Object(module).ptr(), file.ptr());
  throw py::error_already_set();
}

// A Body is only ever called by its forwarding function, whose frame is therefore the current one.
Object module_namespace() { return py::globals(); }

Object global(const Object& name) {
  for (const Object& names : {module_namespace(), Object::borrow(PyEval_GetBuiltins())}) {
    if (PyObject* value = PyDict_GetItem(names.ptr(), name.ptr())) return Object::borrow(value);
  }
  fail(PyExc_NameError, "name '", name, "' is not defined");
}

}  // namespace kestro
