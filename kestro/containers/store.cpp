#include "kestro/containers/store.hpp"

#include "kestro/client/descriptions.hpp"
#include "kestro/containers/record.hpp"
#include "kestro/python/console.hpp"
#include "kestro/python/files.hpp"

namespace kestro::store {
namespace {

Object path_or_none(const Client& self, const Object& name) {
  return name.is_none() ? name : container_path(self, name);
}

Object read_member(const Client& self, const Object& name, const Object& data, const char* member) {
  return boundary(
      [&] {
        const Object record = data.is_none() ? read_pickle(path_or_none(self, name)) : data;
        return record[member];
      },
      str);
}

}  // namespace

Object container_path(const Client& self, const Object& name) {
  return paths::join(self.save_directory(), name);
}

Object add_description(const Client& self, const Object& container_name,
                       const Object& container_description, const Object& local) {
  if (!local.is_true()) {
    return self.post(
        "add_description",
        {{"container_name", container_name}, {"container_description", container_description}},
        "status");
  }
  Descriptions(self.save_directory()).set(container_name, container_description);
  return "Description added";
}

Object get_descriptions(const Client& self, const Object& local) {
  if (!local.is_true()) return self.post("get_descriptions", {}, "descriptions");
  return Descriptions(self.save_directory()).read();
}

Object get_source(const Client& self, const Object& container_path, const Object& data) {
  return read_member(self, container_path, data, protocol::kSourceKey);
}

Object get_response_format(const Client& self, const Object& container_path, const Object& data) {
  return read_member(self, container_path, data, Record::kSchemaKey);
}

bool remove_container(const Client& self, const Object& container_path, const Object& local) {
  return boundary(
      [&] {
        if (!local.is_true()) return false;
        const Object path = path_or_none(self, container_path);
        Descriptions(self.save_directory()).remove(container_path);
        if (paths::exists(path)) remove_file(path);
        return true;
      },
      [](const Object& error) {
        print_line("ERROR:::   ", error);
        return false;
      });
}

Object push(const Client& self, const Object& pickle_file_path) {
  return self.upload("push", {{"container-name", paths::basename(pickle_file_path)}},
                     "file_path"_a = pickle_file_path, "status");
}

void download_container(const Client& self, const Object& container_name, const Object& save_path) {
  const Object response = self.download("download_container", "container-name", container_name);
  if (status_code(response) > 299) fail(PyExc_FileNotFoundError, "Container not found on server.");
  replace_bytes(save_path, response.attr("content"));
  print_line("Container downloaded: ", save_path);
}

}  // namespace kestro::store
