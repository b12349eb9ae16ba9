// How the child of an isolated ParallelTask ends when it is told to: it kills every process below
// it and leaves by SystemExit, so that clean-up steps run on the way out. In any other process the
// last two functions just do the work that they are given.
#pragma once

#include <functional>

#include "kestro/python/object.hpp"

namespace kestro::termination {

// Treats SIGTERM in that way during `work`.
void handled(const std::function<void()>& work);

// For work that makes things which must be removed. An exception at an arbitrary moment could fall
// between making one and guarding it, so here SystemExit waits for a safe point.
void deferred(const std::function<void()>& work);

// A safe point, ahead of `wait` and behind it. Waiting for a child process ends by itself, as the
// child is killed.
void permitted(const std::function<void()>& wait);

}  // namespace kestro::termination
