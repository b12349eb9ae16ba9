// Stored containers, values, files and descriptions. None of these routes touches the state.
//
// Files are replaced atomically, so whoever opens one once needs no lock to read it.

#include "kestro/client/descriptions.hpp"
#include "kestro/python/files.hpp"
#include "kestro/server/data_reader.hpp"
#include "kestro/server/file_names.hpp"
#include "kestro/server/http.hpp"
#include "kestro/server/routes.hpp"

namespace kestro::server::routes {
namespace {

Object refuse_name() { return refusal("not a plain file name, or one that the server reserves"); }

void store_body(const Context& context, const Object& path) {
  const Object body = raw_body();
  const LockGuard guard(context.files_lock());
  replace_bytes(path, body);
}

Descriptions descriptions(const Context& context) {
  return Descriptions(context.server().attr("storage_dir"));
}

}  // namespace

Object push(const Context& context) {
  const Object name = header("container-name");
  const auto path = container_path(context.server(), name);
  if (!path) return refuse_name();

  store_body(context, *path);
  return answer({{"status", "saved"}, {"container_name", name}});
}

Object download_container(const Context& context) {
  const auto path = container_path(context.server(), header("container-name"));
  if (!path) return refuse_name();
  const bool whole_record = wants_whole_record(lenient_json_body());
  if (!paths::exists(*path)) return not_found();

  const Object record = read_bytes(*path);
  return raw_answer(whole_record ? record : read_record_source(record), Status::kCreated);
}

Object set_value(const Context& context) {
  const auto [name, value] = json_members("name", "value");
  const auto path = value_path(context.server(), name);
  if (!path) return refuse_name();

  const LockGuard guard(context.files_lock());
  replace_file(*path, {}, std::bind_front(write_value, value));
  return answer({{"status", "ok"}});
}

Object get_value(const Context& context) {
  const auto [name] = json_members("name");
  const auto path = value_path(context.server(), name);
  if (!path) return refuse_name();
  if (!paths::exists(*path)) return not_found();

  return answer({{"value", read_value(read_bytes(*path))}}, Status::kOk);
}

Object set_file(const Context& context) {
  const Object name = header("file-name");
  const auto path = data_path(context.server(), name);
  if (!path) return refuse_name();

  store_body(context, *path);
  return answer({{"status", "saved"}, {"file_name", name}});
}

Object get_file(const Context& context) {
  const auto path = data_path(context.server(), header("file-name"));
  if (!path) return refuse_name();
  if (!paths::exists(*path)) return not_found();

  // send_file measures the file and then opens it. A replacement in between would send the new
  // content under the old length.
  const LockGuard guard(context.files_lock());
  return global("send_file")(paths::absolute(*path), "as_attachment"_a = true);
}

Object add_description(const Context& context) {
  const auto [name, description] = json_members("container_name", "container_description");

  const LockGuard guard(context.files_lock());
  descriptions(context).set(name, description);
  return answer({{"status", "added"}});
}

Object get_descriptions(const Context& context) {
  return answer({{"descriptions", descriptions(context).read()}}, Status::kOk);
}

}  // namespace kestro::server::routes
