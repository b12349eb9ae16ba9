// Measuring trees of maps, lists and tuples. The measure stops at the limit, so a value that
// contains itself is safe to ask about.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro {

// A number has no levels, [] has one and [[]] has two.
bool nests_deeper_than(py::handle value, int levels);

// Whether the value, with every shared part spelled out wherever it occurs, takes roughly more than
// so many bytes. That, and not the memory it occupies, is what hashing it or writing it as JSON
// costs. Raises RecursionError where the JSON writer would.
bool unfolds_beyond(py::handle value, std::size_t bytes);

}  // namespace kestro
