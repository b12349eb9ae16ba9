#include "kestro/server/http.hpp"

#include "kestro/python/errors.hpp"

namespace kestro::server {
namespace {

constexpr int kBlockBytes = 64 << 10;

// Werkzeug's reader of chunked bodies (as of 3.1) takes no notice of a short read. It shrinks the
// bytearray that it was to fill and reports it full, and the interpreter reads past the end. A
// memoryview cannot shrink, so there the same request is an ordinary error.
Object read_chunks(const Object& input) {
  const Object block = global("memoryview")(global("bytearray")(kBlockBytes));
  Object body = import_from("io", "BytesIO")();
  while (const auto count = input.call("readinto", block).cast<py::ssize_t>()) {
    body.call("write", block[py::slice(0, count, 1)]);
  }
  body.call("seek", 0);
  return body;
}

// The request, with a body that is safe to read.
Object readable_request() {
  Object request = global("request").call("_get_current_object");
  const Object variables = request.attr("environ");
  const Object input = variables["wsgi.input"];
  if (type_name(input) == "DechunkedInput") variables.set_item("wsgi.input", read_chunks(input));
  return request;
}

}  // namespace

Object json_body() { return readable_request().attr("json"); }

Object lenient_json_body() {
  return readable_request().call("get_json", "silent"_a = true).or_else(make_dict());
}

// Not `request.data`, which is empty under a form content type, curl's default.
Object raw_body() { return readable_request().call("get_data"); }

}  // namespace kestro::server
