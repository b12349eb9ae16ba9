/*
 * Sets up a Kestro instance attribute by attribute and finds its device name, from a file in the
 * working directory or else by registering with the server.
 */
#include "kestro/client/client.hpp"

#include "kestro/python/files.hpp"

namespace kestro::client {
namespace {

constexpr const char* kIdentityFile = "device.txt";

}  // namespace

void init(const Client& self, const Object& url, const Object& device_description,
          const Object& save_directory, const Object& cache) {
  const Object directory = save_directory.or_else("");
  self.set_attr("controller", global("APIController")(url));
  self.set_attr("device_description", device_description);
  self.set_attr("save_directory", directory);
  self.set_attr("cache", cache);
  self.set_attr("logs", make_list());
  if (directory.is_true() && !paths::exists(directory)) make_directories(directory);
  // This comes last because auth sends its request through `controller` and reads
  // `device_description`.
  self.set_attr("device_name", self.call("_auth"));
}

Object auth(const Client& self) {
  // Stripping keeps a final newline or stray blanks from becoming part of the name.
  if (paths::exists(kIdentityFile)) return read_text(kIdentityFile).call("strip");

  Object name =
      self.post("register", {{"description", self.attr("device_description")}}, "device_name");
  replace_file(kIdentityFile, {.text = true},
               [&](const Object& file) { file.call("write", name); });
  return name;
}

}  // namespace kestro::client
