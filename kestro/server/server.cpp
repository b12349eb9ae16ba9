#include "kestro/server/server.hpp"

#include "kestro/python/console.hpp"
#include "kestro/python/files.hpp"

namespace kestro::server {
namespace {

void restore(const Object& self, const Object& state_file) {
  const auto [devices, groups, tasks] = read_pickle(state_file).unpack<3>();
  for (const Object& map : {devices, groups, tasks}) {
    if (!py::isinstance<py::dict>(map))
      fail(PyExc_TypeError, "expected dict, not ", type_name(map));
  }
  self.set_attr("devices", devices);
  self.set_attr("groups", groups);
  self.set_attr("tasks", tasks);
  print_line("✔ state restored: ", py::len(devices), " devices, ", py::len(groups), " groups, ",
             py::len(tasks), " tasks");
}

Object unused_copy_path(const Object& state_file) {
  for (int number = 1;; ++number) {
    Object path = concat(state_file, ".unreadable-", number);
    if (!paths::exists(path)) return path;
  }
}

// The next save will replace the file, which may be the only record of every task and result.
// Renaming it still works where copying does not: on a full disk, or without the right to read it.
void keep_unreadable(const Object& state_file) {
  if (!paths::is_file(state_file)) return;
  const Object copy = unused_copy_path(state_file);
  boundary([&] { replace_bytes(copy, read_bytes(state_file), {.durable = true}); },
           [&](auto&&) {
             const Object file = paths::followed(state_file);
             const Object aside = unused_copy_path(file);
             ignoring(PyExc_OSError, [&] { global("os").call("rename", file, aside); });
           });
}

}  // namespace

void init(const Object& self, const Object& port, const Object& host, const Object& storage_dir,
          const Object& values_dir, const Object& data_dir, const Object& reminder) {
  self.set_attr("service", global("Service")("port"_a = port, "host"_a = host));
  self.set_attr("storage_dir", storage_dir);
  self.set_attr("values_dir", values_dir);
  self.set_attr("data_dir", data_dir);
  self.set_attr("reminder", reminder);
  for (const Object& directory : {storage_dir, values_dir, data_dir}) make_directories(directory);

  self.set_attr("_state_file", paths::join(storage_dir, kStateFileName));
  for (const char* map : {"devices", "groups", "tasks"}) self.set_attr(map, make_dict());
  self.call("_load_state");
  self.call("_setup_routes");
}

void save_state(const Object& self) {
  boundary(
      [&] {
        // One pickle, so that groups and the map of devices share their records after a restore.
        const auto state =
            py::make_tuple(self.attr("devices"), self.attr("groups"), self.attr("tasks"));
        replace_pickle(self.attr("_state_file"), state, {.durable = true});
      },
      [](const Object& error) { print_line("⚠ could not save state: ", error); });
}

void load_state(const Object& self) {
  const Object state_file = self.attr("_state_file");
  if (!paths::exists(state_file)) return;
  boundary([&] { restore(self, state_file); },
           [&](const Object& error) {
             keep_unreadable(state_file);
             print_line("⚠ could not restore state: ", error);
           });
}

void run(const Object& self) {
  // Here and not in the constructor: an object that only inspects should remove nothing.
  for (const char* directory : {"storage_dir", "values_dir", "data_dir"}) {
    remove_drafts(self.attr(directory));
  }
  self.attr("service").call("run");
}

}  // namespace kestro::server
