// Ordinary Python functions and classes, defined from C++.
//
// pybind11's own functions have no __defaults__ or __annotations__, and its classes are not plain
// classes. Here a function is a real function object whose only statement forwards its parameters
// to a C++ body. The interpreter binds the arguments and words the errors, and inspect, help,
// functools.wraps, subclassing and pickle see nothing unusual.
#pragma once

#include <string>
#include <type_traits>

#include "kestro/python/errors.hpp"

namespace kestro {

// The C++ half of a function. It takes one Object, or a view made from one, for each parameter
// (`*args` and `**kwargs` are one each), and returns void, bool or an Object.
class Body {
 public:
  template <class Result, class... Parameters>
  Body(Result (*function)(Parameters...)) {
    const auto entry = reinterpret_cast<void (*)()>(&enter<Result, Parameters...>);
    static PyMethodDef method{"body", reinterpret_cast<PyCFunction>(entry), METH_FASTCALL, nullptr};
    const py::capsule target(reinterpret_cast<void*>(function));
    callable_ = Object::own(PyCFunction_New(&method, target.ptr()));
  }

  // A body can travel as a capture: these two are each other's inverse.
  explicit Body(Object callable) : callable_(std::move(callable)) {}
  const Object& callable() const { return callable_; }

 private:
  // The one door from the interpreter into C++. No exception gets back through it.
  template <class Result, class... Parameters>
  static PyObject* enter(PyObject* target, PyObject* const* arguments, Py_ssize_t count) {
    const auto function =
        reinterpret_cast<Result (*)(Parameters...)>(PyCapsule_GetPointer(target, nullptr));
    const auto invoke = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return function(std::remove_cvref_t<Parameters>{Object::borrow(arguments[I])}...);
    };
    try {
      if (count != sizeof...(Parameters)) throw py::type_error("body does not fit its signature");
      if constexpr (std::is_void_v<Result>) {
        invoke(std::index_sequence_for<Parameters...>());
        Py_RETURN_NONE;
      } else {
        return Object(invoke(std::index_sequence_for<Parameters...>())).release().ptr();
      }
    } catch (...) {
      hand_error_to_python();
      return nullptr;
    }
  }

  Object callable_;
};

// A module or class that is being defined. A signature is what follows `def` in Python, such as
// "kill(self) -> bool"; its annotations and defaults see the module's names.
class Scope {
 public:
  explicit Scope(const Object& module) : Scope(module, module.attr("__dict__"), "") {}

  Scope& import(const char* module);
  Scope& import_from(const char* module, std::initializer_list<const char*> names);

  Scope& def(const std::string& signature, const Body& body, const char* doc = nullptr);
  Scope& def_property(const std::string& signature, const Body& getter, const char* doc = nullptr);
  [[nodiscard]] Scope def_class(const char* name, const char* doc = nullptr);

 private:
  Scope(Object owner, Object globals, std::string prefix)
      : owner_(std::move(owner)), globals_(std::move(globals)), prefix_(std::move(prefix)) {}

  Object owner_;
  Object globals_;
  std::string prefix_;  // of the qualified names of its members
};

// A function local to the running one, whose qualified name is `outer`. The body receives the
// captures ahead of the parameters. They live in closure cells, where the garbage collector sees
// them, as it would not in a C++ lambda.
Object local_function(const std::string& outer, const std::string& signature, const Body& body,
                      std::initializer_list<Object> captures = {});

// Executes a module's definitions, for its Py_mod_exec slot. If they fail, the module is taken out
// of sys.modules.
int execute_module(PyObject* module, const char* doc, void (*define)(Scope&));

// What a module's PyInit function returns: multi-phase initialisation with one execution slot.
template <int (*Execute)(PyObject*)>
PyObject* module_definition(const char* name) {
  static PyModuleDef_Slot slots[] = {{Py_mod_exec, reinterpret_cast<void*>(Execute)}, {0, nullptr}};
  static PyModuleDef definition{
      PyModuleDef_HEAD_INIT, name, nullptr, 0, nullptr, slots, nullptr, nullptr, nullptr};
  return PyModuleDef_Init(&definition);
}

}  // namespace kestro
