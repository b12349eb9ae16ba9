/*
 * Makes a Python decorator from a C++ callback in two stages: make_decorator binds the callback
 * and options to `decorator`, and decorating a function binds that function to `wrapper`.
 */
#include "kestro/containers/decorator.hpp"

namespace kestro {
namespace {

// The parameters up to `second_option` must keep the order of the list bound in make_decorator.
Object decorate(const Object& method, const Object& on_call, const Object& self,
                const Object& first_option, const Object& second_option, const Object& func) {
  const Object wrapper =
      local_function(to_utf8(method) + ".<locals>.decorator", "wrapper(*args, **kwargs)",
                     Body(on_call), {self, first_option, second_option, func});
  // wraps copies the name and docstring, and keeps `func` reachable as `__wrapped__`.
  return global("wraps")(func)(wrapper);
}

}  // namespace

Object make_decorator(const char* method, const Body& on_call, const Client& self,
                      const Object& first_option, const Object& second_option) {
  return local_function(method, "decorator(func)", decorate,
                        {method, on_call.callable(), self, first_option, second_option});
}

}  // namespace kestro
