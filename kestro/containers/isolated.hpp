#pragma once

#include "kestro/client/client.hpp"

namespace kestro::isolated {

// Runs a stored container under the interpreter of its own environment, through a generated
// script, and gives the result. The arguments get there as their repr.
Object run_in_venv(const Client& self, const Object& container_name, const Object& container_path,
                   const Object& use_vars, const Object& func_name, const Object& args,
                   const Object& kwargs);

}  // namespace kestro::isolated
