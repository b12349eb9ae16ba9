// The only way from a name in a request to a path.
#pragma once

#include <optional>

#include "kestro/python/object.hpp"

namespace kestro::server {

// Each gives nothing for a name that is not a plain file name, or that would reach one of the
// server's own files. Writing the state file would mean running code on the server.
std::optional<Object> container_path(const Object& server, const Object& name);
std::optional<Object> data_path(const Object& server, const Object& name);
// `name` is any JSON value, and stands for its text form.
std::optional<Object> value_path(const Object& server, const Object& name);

}  // namespace kestro::server
