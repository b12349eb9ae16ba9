/*
 * Fits a call's arguments to the function that will receive them, and makes the call.
 * fit_keywords_to learns the positional parameters from positions_of, then drops or moves the
 * keywords that would clash with them. pass_to does the calling. Both work on a copy of the
 * keywords, so the map that the caller handed in does not change.
 */
#include "kestro/containers/arguments.hpp"

#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {
namespace {

// The parameters that take a value by position.
struct Positions {
  py::tuple names;
  std::size_t positional_only = 0;  // how many of them take it in no other way
};

Positions positions_in_code(const Object& code) {
  // co_varnames starts with the positional parameters, and co_argcount counts them. For `f(a, /,
  // b, *, c)` the count is 2, which leaves a and b, with one of them positional-only.
  const py::slice positional(0, code.attr("co_argcount").cast<py::ssize_t>(), 1);
  return {code.attr("co_varnames")[positional],
          code.attr("co_posonlyargcount").cast<std::size_t>()};
}

Positions positions_in_signature(const Object& signature) {
  py::list names;
  std::size_t positional_only = 0;
  for (py::handle item : signature.attr("parameters").call("values")) {
    const Object parameter = Object::borrow(item);
    const Object kind = parameter.attr("kind");
    if (kind == parameter.attr("POSITIONAL_ONLY")) ++positional_only;
    // The kinds are ordered, and the two that take a single value by position come first.
    if (kind <= parameter.attr("POSITIONAL_OR_KEYWORD")) names.append(parameter.attr("name"));
  }
  return {py::tuple(names), positional_only};
}

Positions positions_of(const Object& function) {
  // inspect.signature would weigh on every small run, and a plain function does not need it.
  if (PyFunction_Check(function.ptr()) && !function.attr("__dict__").is_true()) {
    return positions_in_code(function.attr("__code__"));
  }
  return catching(
      PyExc_ValueError,  // Some built-ins have no signature.
      [&] { return positions_in_signature(global("inspect").call("signature", function)); },
      [](auto&&) { return Positions(); });
}

Object copy_of(const Object& mapping) {
  if (!py::isinstance<py::dict>(mapping) && !py::hasattr(mapping, "keys")) {
    fail(PyExc_TypeError, "kwargs must be a mapping, not ", type_name(mapping));
  }
  Object copy = make_dict();
  if (PyDict_Update(copy.ptr(), mapping.ptr()) < 0) throw py::error_already_set();
  return copy;
}

}  // namespace

void Arguments::fit_keywords_to(const Object& function) {
  if (!kwargs.is_true()) return;
  const auto [names, positional_only] = positions_of(function);
  py::list positional = Object::own(PySequence_List(args.ptr()));
  if (PyIter_Check(args.ptr())) args = py::tuple(positional);  // It has just been used up.
  kwargs = copy_of(kwargs);
  // The loop looks one parameter past the given values, and each append moves that bound. For
  // `f(a, b, /)` with (1,) and {b: 2}, b is appended at i = 1. With () it stops after a, so b
  // cannot slip into a's place.
  for (std::size_t i = 0; i < names.size() && i <= positional.size(); ++i) {
    const Object name = Object::borrow(names[i]);
    if (!kwargs.contains(name)) continue;
    if (i < positional.size()) {
      kwargs.del_item(name);
    } else if (i < positional_only) {
      positional.append(kwargs.call("pop", name));
      args = py::tuple(positional);
    }
  }
}

Object Arguments::pass_to(const Object& function) const {
  // PyObject_Call needs a real tuple and dict. Keywords that are still None raise TypeError in
  // copy_of, so completed_from has to come before.
  return Object::own(PyObject_Call(function.ptr(), py::tuple(args).ptr(), copy_of(kwargs).ptr()));
}

}  // namespace kestro
