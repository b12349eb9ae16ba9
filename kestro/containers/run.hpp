#pragma once

#include "kestro/client/client.hpp"

namespace kestro::execution {

// Kestro.run: remote if there is a target, else isolated if so asked, else in this process. An
// error is printed and returned as text.
Object run(const Client& self, const Object& container_path, const Object& use_vars,
           const Object& func_name, const Object& data, const Object& set_globals,
           const Object& target, const Object& exec_func, const Object& kwargs, const Object& args,
           const Object& wait, const Object& pin, const Object& isolated);

}  // namespace kestro::execution
