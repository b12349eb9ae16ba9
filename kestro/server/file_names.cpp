#include "kestro/server/file_names.hpp"

#include <algorithm>

#include "kestro/client/descriptions.hpp"
#include "kestro/python/files.hpp"
#include "kestro/server/server.hpp"

namespace kestro::server {
namespace {

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

bool is_reserved_in_storage(const Object& name) {
  return to_utf8(name).starts_with(kStateFileName) || name == Descriptions::kFileName;
}

bool is_storage_directory(const Object& server, const Object& directory) {
  const Object storage = server.attr("storage_dir");
  return directory == storage || paths::same_entry(directory, storage);
}

// One of the server's own files may be a link to a place that a request can name, or the reverse.
bool is_linked_to_own_file(const Object& server, const Object& path) {
  const Object file = paths::followed(path);
  return std::ranges::any_of(std::array{kStateFileName, Descriptions::kFileName}, [&](auto name) {
    const Object own = paths::followed(paths::join(server.attr("storage_dir"), name));
    return paths::basename(own) == paths::basename(file) &&
           paths::same_entry(paths::dirname(own), paths::dirname(file));
  });
}

std::optional<Object> path_in(const Object& server, const Object& directory, const Object& name,
                              const char* suffix = "") {
  if (!is_plain_file_name(to_utf8(name)) || is_draft_name(name)) return std::nullopt;
  const Object file_name = concat(name, suffix);
  if (is_reserved_in_storage(file_name) && is_storage_directory(server, directory))
    return std::nullopt;
  Object path = paths::join(directory, file_name);
  if (is_linked_to_own_file(server, path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<Object> container_path(const Object& server, const Object& name) {
  return path_in(server, server.attr("storage_dir"), name);
}

std::optional<Object> data_path(const Object& server, const Object& name) {
  return path_in(server, server.attr("data_dir"), name);
}

std::optional<Object> value_path(const Object& server, const Object& name) {
  return path_in(server, server.attr("values_dir"), str(name), ".pickle");
}

}  // namespace kestro::server
