// Service: a Flask application, open to every origin, and the address to serve it on.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::service {

void init(const Object& self, const Object& port, const Object& host);
void add_method(const Object& self, const Object& func, const Object& route, const Object& methods);
// Blocks for as long as the server serves.
void run(const Object& self);

}  // namespace kestro::service
