/*
 * Sends one HTTP request through Python's Requests library and reduces the response to what the
 * caller asked for. run completes the headers, chooses the raw body, builds the URL and leaves the
 * rest to select_answer, which gives the whole response, its JSON value or one member. init sets
 * `base_url`, and run just reads it.
 */
#include "kestro/client/controller.hpp"

#include "kestro/python/files.hpp"

namespace kestro::controller {
namespace {

constexpr const char* kJsonType = "application/json; charset=UTF-8";

Object with_json_defaults(const Object& headers) {
  Object filled = headers.or_else(make_dict());
  // setdefault adds only what is missing, so an upload keeps its application/octet-stream.
  filled.call("setdefault", "Content-Type", kJsonType);
  filled.call("setdefault", "Accept", kJsonType);
  return filled;
}

// Requests falls back on `json` whenever the raw body is empty, which would turn an empty upload
// into the two bytes "{}".
Object json_body(const Object& params, const Object& raw_body) {
  if (params.is_true()) return params;
  // None means that no body was given, b"" that an empty one was. Without params, the first sends
  // {} as JSON and the second does not.
  const bool empty_upload = !raw_body.is_none() && !raw_body.is_true();
  return empty_upload ? Object() : make_dict();
}

// Requests leaves the `response` of this error empty, and nothing else tells a 400 from a 500.
Object parse_answer(const Object& response) {
  return catching(
      PyExc_ValueError, [&] { return response.call("json"); },
      [&](const Object& error) -> Object {
        // The same error goes on to the caller, who can now read the status code from it.
        error.set_attr("response", response);
        throw;
      });
}

Object select_answer(const Object& response, const Object& json_key) {
  if (json_key.is_none()) return response;
  const Object answer = parse_answer(response);
  // Since "all" means the whole value, a member of that name cannot be picked out alone. A missing
  // member gives None.
  return json_key == "all" ? answer : answer.call("get", json_key);
}

}  // namespace

void init(const Object& self, const Object& url) {
  self.set_attr("base_url", url.call("rstrip", "/"));
}

Object run(const Object& self, const Object& method_name, const Object& method_type,
           const Object& params, const Object& data, const Object& file_path, const Object& headers,
           const Object& json_key, const Object& verify, const Object& timeout) {
  const Object all_headers = with_json_defaults(headers);
  // A file path takes precedence, and `data` is then ignored.
  const Object raw_body = file_path.is_none() ? data : read_bytes(file_path);
  // urljoin replaces whatever follows the last slash: from a base ending in "/api", the route
  // "ask" would give "/ask". With the slash added it gives "/api/ask".
  const Object url = global("urljoin")(concat(self.attr("base_url"), "/"), method_name);
  const Object response =
      global("requests")
          .call("request", method_type, url, "headers"_a = all_headers, "data"_a = raw_body,
                "json"_a = json_body(params, raw_body), "verify"_a = verify, "timeout"_a = timeout);
  return select_answer(response, json_key);
}

}  // namespace kestro::controller
