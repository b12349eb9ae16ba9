// The methods of Kestro that are one request each. A refusal by the server reads as None.
#pragma once

#include "kestro/client/client.hpp"

namespace kestro::calls {

void add_to_group(const Client& self, const Object& group_name);
void group_remove(const Client& self, const Object& group_name);
void group_create(const Client& self, const Object& group_name);

Object get_tasks(const Client& self);
Object get_result(const Client& self, const Object& task_id);
Object get_status(const Client& self, const Object& task_id);
Object upload_result(const Client& self, const Object& task_id, const Object& result);
Object find_task(const Client& self, const Object& task_type);

Object set_value(const Client& self, const Object& name, const Object& value);
Object get_value(const Client& self, const Object& name);
Object set_file(const Client& self, const Object& file_name, const Object& file_path);
void get_file(const Client& self, const Object& file_name, const Object& save_path);
Object set_binary(const Client& self, const Object& file_name, const Object& data);
// `save_path` is accepted and ignored.
Object get_binary(const Client& self, const Object& file_name, const Object& save_path);

}  // namespace kestro::calls
