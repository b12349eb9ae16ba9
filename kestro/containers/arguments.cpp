#include "kestro/containers/arguments.hpp"

#include <algorithm>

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
    if (kind <= parameter.attr("POSITIONAL_OR_KEYWORD")) names.append(parameter.attr("name"));
  }
  return {py::tuple(names), positional_only};
}

Positions positions_of(const Object& function) {
  // inspect.signature costs half as much as the rest of a small run, and is seldom needed.
  if (PyFunction_Check(function.ptr()) && !function.attr("__dict__").is_true()) {
    return positions_in_code(function.attr("__code__"));
  }
  return catching(
      PyExc_ValueError,  // Some built-ins have no signature.
      [&] { return positions_in_signature(global("inspect").call("signature", function)); },
      [](auto&&) { return Positions(); });
}

Object copy_of(const Object& mapping) {
  if (!py::hasattr(mapping, "keys")) {
    fail(PyExc_TypeError, "kwargs must be a mapping, not ", type_name(mapping));
  }
  return global("dict")(mapping);
}

}  // namespace

void Arguments::drop_keywords_for_positions(const Object& function) {
  if (!kwargs.is_true()) return;
  // An iterator can be counted only once, and must still be there to pass.
  if (PyIter_Check(args.ptr())) args = py::tuple(args);
  const auto [names, positional_only] = positions_of(function);
  const std::size_t filled = std::min(std::max(py::len(args), positional_only), names.size());
  kwargs = copy_of(kwargs);
  for (std::size_t i = 0; i < filled; ++i) kwargs.call("pop", names[i], Object());
}

Object Arguments::pass_to(const Object& function) const {
  return Object::own(PyObject_Call(function.ptr(), py::tuple(args).ptr(), copy_of(kwargs).ptr()));
}

}  // namespace kestro
