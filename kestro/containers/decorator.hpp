#pragma once

#include "kestro/client/client.hpp"
#include "kestro/python/define.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {

// The decorator that a method such as `create` returns. A call of the decorated function becomes
// `on_call(self, first_option, second_option, func, args, kwargs)`; `func` itself never runs.
Object make_decorator(const char* method, const Body& on_call, const Client& self,
                      const Object& first_option, const Object& second_option);

}  // namespace kestro
