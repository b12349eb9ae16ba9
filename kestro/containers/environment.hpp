// The virtual environment of a container.
#pragma once

#include <optional>

#include "kestro/client/client.hpp"

namespace kestro::environment {

// The path of the environment, which is made first if it is missing. Of several threads or
// processes that ask at once, one makes it and the others wait until it is complete.
Object create_venv(const Client& self, const Object& container_name);

Object get_venv_python(const Client& self, const Object& venv_path);

// Runs a program to its end, capturing its output. Gives its error output if it failed.
std::optional<Object> failure_of(const Object& command);

}  // namespace kestro::environment
