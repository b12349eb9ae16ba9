// Reading pickles that came from the network.
//
// An Unpickler that merely refuses find_class will not do: it still builds sets, takes gigabytes
// for a nine-byte input, and overflows the stack hashing a deeply nested key. This reader knows
// protocols 4 and 5 and builds only maps, lists, tuples, text, bytes, numbers, booleans and None,
// in time and memory proportional to its input. Anything else is an ordinary exception.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::server {

// The enciphered source text in a pickled container record.
Object read_record_source(const Object& pickled);

// A value that is safe to write out as JSON.
Object read_value(const Object& pickled);
// Pickles a JSON value so that read_value accepts it.
void write_value(const Object& value, const Object& file);

}  // namespace kestro::server
