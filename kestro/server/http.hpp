// The current request, and answers to it. Whatever a handler does not catch, a missing header or
// JSON member included, Flask answers with status 500.
#pragma once

#include "kestro/client/protocol.hpp"
#include "kestro/python/imports.hpp"

namespace kestro::server {

enum class Status { kOk = 200, kCreated = 201, kBadRequest = 400, kNotFound = 404 };

inline Object header(const char* name) { return global("request").attr("headers")[name]; }

Object raw_body();
Object json_body();
// The empty map, unless the request has a JSON body worth reading.
Object lenient_json_body();

// Members that the JSON body must have: `const auto [a, b] = json_members("a", "b")`.
template <class... Names>
std::array<Object, sizeof...(Names)> json_members(const Names&... names) {
  const Object body = json_body();
  return {body[names]...};
}

// Whether a request for a container wants the whole record. If it names another kind of source
// than Python, it wants the source text alone.
inline bool wants_whole_record(const Object& body) {
  return body.call("get", "cspl", protocol::kPythonSource) == protocol::kPythonSource;
}

template <class... Headers>
Object raw_answer(const Object& body, Status status, const Headers&... headers) {
  return py::make_tuple(body, static_cast<int>(status), headers...);
}

// Nearly every success is a 201, reads included; peers rely on it.
inline Object answer(Members members, Status status = Status::kCreated) {
  return raw_answer(global("jsonify")(**make_dict(members)), status);
}

inline Object refusal(const Object& reason) {
  return answer({{"Error", reason}}, Status::kBadRequest);
}

inline Object not_found() { return answer({{"Error", "not found"}}, Status::kNotFound); }

}  // namespace kestro::server
