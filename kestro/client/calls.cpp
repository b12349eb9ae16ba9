/*
 * Each public function here makes one request through Client's post, upload or download and passes
 * on the part of the answer that matters. The device name is read from the instance and sent with
 * requests about its groups and tasks. Helpers hold what several functions share: the body for a
 * membership change or a task query, and the way bytes are stored and fetched. The file functions
 * add reading or writing a local file to the same transfer that the binary functions use.
 */
#include "kestro/client/calls.hpp"

#include <optional>

#include "kestro/python/console.hpp"
#include "kestro/python/files.hpp"

namespace kestro::calls {
namespace {

// Nothing is returned, so the printed line is the one sign of whether the server agreed.
void change_membership(const Client& self, const char* route, const Object& group_name) {
  print_line(self.post(route, {{"group_name", group_name}, {"device_name", self.device_name()}},
                       "Completed"));
}

// Route and member go in pairs: "get_result" reads "result", and "get_status" reads "status".
Object read_task(const Client& self, const char* route, const Object& task_id, const char* member) {
  return self.post(route, {{"device_name", self.device_name()}, {"task_id", task_id}}, member);
}

// The name travels in a header because the body is nothing but the bytes themselves.
Object store_bytes(const Client& self, const Object& file_name, const Object& bytes) {
  return self.upload("set_file", {{"file-name", file_name}}, "data"_a = bytes, "status");
}

// Any status but 200 gives nullopt, so callers cannot tell a missing file from another failure. A
// stored file without content still gives a value, the empty one.
std::optional<Object> fetch_bytes(const Client& self, const Object& file_name) {
  const Object response = self.download("get_file", "file-name", file_name);
  if (status_code(response) != 200) return std::nullopt;
  return response.attr("content");
}

}  // namespace

void add_to_group(const Client& self, const Object& group_name) {
  change_membership(self, "group_add", group_name);
}

void group_remove(const Client& self, const Object& group_name) {
  change_membership(self, "group_remove", group_name);
}

void group_create(const Client& self, const Object& group_name) {
  // Unlike the membership calls, this sends no device name.
  print_line(self.post("group_create", {{"group_name", group_name}}, "Completed"));
}

Object get_tasks(const Client& self) {
  return self.post("get_tasks", {{"device_name", self.device_name()}}, "tasks");
}

Object get_result(const Client& self, const Object& task_id) {
  return read_task(self, "get_result", task_id, "result");
}

Object get_status(const Client& self, const Object& task_id) {
  return read_task(self, "get_status", task_id, "status");
}

Object upload_result(const Client& self, const Object& task_id, const Object& result) {
  return self.post("upload_result",
                   {{"result", result}, {"task_id", task_id}, {"device_name", self.device_name()}},
                   "status");
}

Object find_task(const Client& self, const Object& task_type) {
  // The answer is cut down to the id; the rest of it is dropped.
  return self.post("ask", {{"device_name", self.device_name()}, {"task_type", task_type}},
                   "task_id");
}

Object set_value(const Client& self, const Object& name, const Object& value) {
  return self.post("set_value", {{"name", name}, {"value", value}}, "status");
}

Object get_value(const Client& self, const Object& name) {
  return self.post("get_value", {{"name", name}}, "value");
}

Object set_file(const Client& self, const Object& file_name, const Object& file_path) {
  // The bytes are read before the request is made, so what is sent is the file as it stood then.
  return store_bytes(self, file_name, read_bytes(file_path));
}

void get_file(const Client& self, const Object& file_name, const Object& save_path) {
  const auto content = fetch_bytes(self, file_name);
  // Returning before the write leaves a file that already exists at `save_path` untouched.
  if (!content) return print_line("File not found on the server.");
  write_bytes(save_path, *content);
  print_line("File ", file_name, " saved to ", save_path);
}

Object set_binary(const Client& self, const Object& file_name, const Object& data) {
  return store_bytes(self, file_name, data);
}

Object get_binary(const Client& self, const Object& file_name, const Object& /*save_path*/) {
  const auto content = fetch_bytes(self, file_name);
  if (!content) print_line("Binary not found on the server.");
  // Testing the optional and not the content keeps an empty binary apart from a missing one, which
  // prints the message and gives a default Object.
  return content.value_or(Object());
}

}  // namespace kestro::calls
