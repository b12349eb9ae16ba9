// APIController: the one way a client talks to the server. It holds nothing but `base_url`, so
// threads may share one without a lock.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::controller {

void init(const Object& self, const Object& url);

// Sends one request. Gives the response, or with `json_key` its JSON value ("all") or one member
// of that. The status code is the caller's business.
Object run(const Object& self, const Object& method_name, const Object& method_type,
           const Object& params, const Object& data, const Object& file_path, const Object& headers,
           const Object& json_key, const Object& verify, const Object& timeout);

}  // namespace kestro::controller
