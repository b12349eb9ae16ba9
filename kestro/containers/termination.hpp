#pragma once

#include <functional>

#include "kestro/python/object.hpp"

namespace kestro {

// Gives what `work` gives. If SIGTERM arrives meanwhile, every process below this one is killed and
// SystemExit is raised, so that the clean-up steps of `work` run on the way out.
Object with_orderly_termination(const std::function<Object()>& work);

}  // namespace kestro
