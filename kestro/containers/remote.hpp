// Having another device do the work. Each call makes one task, and gives its id or, if it is told
// to wait, its result.
#pragma once

#include "kestro/client/client.hpp"

namespace kestro::remote {

// A decorator: calling the decorated function submits that call.
Object send(const Client& self, const Object& target, const Object& wait);

// Submits a stored container. Its file keeps the arguments of this run.
Object run(const Client& self, const Object& container_path, const Object& target,
           const Object& args, const Object& kwargs, const Object& wait);

}  // namespace kestro::remote
