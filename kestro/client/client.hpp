// The class Kestro: how an instance is built, and how C++ sees one.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro {

// A Kestro instance. Its methods call one another through it, so that a subclass can override any.
struct Client : Object {
  Object device_name() const { return attr("device_name"); }
  Object save_directory() const { return attr("save_directory"); }
  Object container_path(const Object& name) const { return call("_container_path", name); }
  void log(const Object& entry) const { attr("logs").call("append", entry); }

  // One request through the APIController, with the keyword arguments of its `run`.
  template <class... Keywords>
  Object request(const char* route, Keywords&&... keywords) const {
    return attr("controller").call("run", route, std::forward<Keywords>(keywords)...);
  }

  // A JSON request, and one member of its answer: None if the server refused.
  Object post(const char* route, Members body, const char* member) const {
    return request(route, "params"_a = make_dict(body), "json_key"_a = member);
  }

  // Raw bytes, given as "data"_a or "file_path"_a, under the headers that say what they are.
  Object upload(const char* route, Members names, py::arg_v content, const char* member) const {
    const Object headers = make_dict({{"Content-Type", "application/octet-stream"}});
    headers.call("update", make_dict(names));
    return request(route, "headers"_a = headers, std::move(content), "json_key"_a = member);
  }

  // The whole response to a request for the stored object that one header names.
  Object download(const char* route, const char* header, const Object& name) const {
    return request(route, "headers"_a = make_dict({{header, name}}));
  }
};

inline int status_code(const Object& response) { return response.attr("status_code").cast<int>(); }

namespace client {

void init(const Client& self, const Object& url, const Object& device_description,
          const Object& save_directory, const Object& cache);

// The device's name. A working directory registers once and keeps the name in device.txt.
Object auth(const Client& self);

}  // namespace client
}  // namespace kestro
