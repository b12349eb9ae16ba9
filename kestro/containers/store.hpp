// The container files and descriptions of a client, and their copies on the server.
#pragma once

#include "kestro/client/client.hpp"

namespace kestro::store {

Object container_path(const Client& self, const Object& name);

Object add_description(const Client& self, const Object& container_name,
                       const Object& container_description, const Object& local);
Object get_descriptions(const Client& self, const Object& local);

// One member of a record, or an error's text. The source stays enciphered.
Object get_source(const Client& self, const Object& container_path, const Object& data);
Object get_response_format(const Client& self, const Object& container_path, const Object& data);

// Removes the local file and its description. An error is printed, and gives false.
bool remove_container(const Client& self, const Object& container_path, const Object& local);

Object push(const Client& self, const Object& pickle_file_path);
void download_container(const Client& self, const Object& container_name, const Object& save_path);

}  // namespace kestro::store
