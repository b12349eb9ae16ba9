// Importing modules, and finding imported names again.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro {

Object import_module(const char* name);

// The object that `from module import name` binds.
Object import_from(const char* module, const char* name);

// The namespace of the module whose function is running. Only meaningful inside a Body.
Object module_namespace();

// What `name` means to the running function: a name of its module, or else a built-in. It is
// looked up on every use, as in Python, so that mock.patch("kestro.time") has its usual effect.
Object global(const Object& name);

}  // namespace kestro
