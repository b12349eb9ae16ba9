// Turning a function, or raw code, into a container file.
#pragma once

#include "kestro/client/client.hpp"

namespace kestro::packaging {

// A decorator: calling the decorated function packages it and gives the file's path.
Object create(const Client& self, const Object& container_path, const Object& push);

Object container(const Client& self, const Object& func, const Object& code,
                 const Object& container_path, const Object& args, const Object& kwargs,
                 const Object& func_name, const Object& push, const Object& cspl_type);

}  // namespace kestro::packaging
