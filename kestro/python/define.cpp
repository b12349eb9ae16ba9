#include "kestro/python/define.hpp"

#include "kestro/python/imports.hpp"

namespace kestro {
namespace {

template <class... Parts>
Object compile(const Parts&... source) {
  return Object::own(
      Py_CompileString(to_utf8(concat(source...)).c_str(), "<kestro>", Py_file_input));
}

// "a, b" for "f(a, *, b=1)". The compiler reads the signature, so that nothing here has to.
Object parameter_names(const std::string& signature) {
  for (py::handle constant : compile("def ", signature, ": pass").attr("co_consts")) {
    if (PyCode_Check(constant.ptr()))
      return Object(", ").call("join", constant.attr("co_varnames"));
  }
  fail(PyExc_SystemError, "not a signature: ", signature);
}

Object make_function(const Object& globals, const std::string& prefix, const std::string& signature,
                     const Body& body, const char* doc, std::initializer_list<Object> captures) {
  const std::string name = signature.substr(0, signature.find('('));
  Object cells = "";
  for (std::size_t i = 0; i < captures.size(); ++i) cells = concat(cells, "_", i, ", ");

  // clang-format off
  const Object code = compile(
      "def bind(", cells, "_body):\n",
      "  def ", signature, ": return _body(", cells, parameter_names(signature), ")\n",
      "  return ", name);
  // clang-format on
  const Object locals = make_dict();
  Object::own(PyEval_EvalCode(code.ptr(), globals.ptr(), locals.ptr()));

  Object function = locals["bind"](*make_list(captures), body.callable());
  function.set_attr("__qualname__", from_utf8(prefix + name));
  if (doc != nullptr) function.set_attr("__doc__", doc);
  return function;
}

}  // namespace

Scope& Scope::import(const char* module) {
  owner_.set_attr(module, import_module(module));
  return *this;
}

Scope& Scope::import_from(const char* module, std::initializer_list<const char*> names) {
  for (const char* name : names) owner_.set_attr(name, kestro::import_from(module, name));
  return *this;
}

Scope& Scope::def(const std::string& signature, const Body& body, const char* doc) {
  const Object function = make_function(globals_, prefix_, signature, body, doc, {});
  owner_.set_attr(function.attr("__name__"), function);
  return *this;
}

Scope& Scope::def_property(const std::string& signature, const Body& getter, const char* doc) {
  const Object function = make_function(globals_, prefix_, signature, getter, doc, {});
  const Object name = function.attr("__name__");
  const Object property = kestro::import_from("builtins", "property")(function);
  property.call("__set_name__", owner_, name);
  owner_.set_attr(name, property);
  return *this;
}

Scope Scope::def_class(const char* name, const char* doc) {
  const Object members = make_dict({{"__module__", globals_["__name__"]},
                                    {"__qualname__", from_utf8(prefix_ + name)},
                                    {"__doc__", doc != nullptr ? Object(doc) : Object()}});
  const Object type = kestro::import_from("builtins", "type")(name, py::tuple(), members);
  owner_.set_attr(name, type);
  return Scope(type, globals_, prefix_ + name + ".");
}

Object local_function(const std::string& outer, const std::string& signature, const Body& body,
                      std::initializer_list<Object> captures) {
  return make_function(module_namespace(), outer + ".<locals>.", signature, body, nullptr,
                       captures);
}

int execute_module(PyObject* module, const char* doc, void (*define)(Scope&)) {
  try {
    const Object self = Object::borrow(module);
    Finally unregister([&] {
      Object::borrow(PyImport_GetModuleDict()).call("pop", self.attr("__name__"), Object());
    });
    self.set_attr("__doc__", doc);
    self.set_attr("__builtins__", import_module("builtins").attr("__dict__"));
    Scope scope(self);
    define(scope);
    unregister.dismiss();
    return 0;
  } catch (...) {
    hand_error_to_python();
    return -1;
  }
}

}  // namespace kestro
