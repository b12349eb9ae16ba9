#include "kestro/containers/remote.hpp"

#include "kestro/containers/decorator.hpp"
#include "kestro/containers/record.hpp"
#include "kestro/python/files.hpp"
#include "kestro/python/threads.hpp"

namespace kestro::remote {
namespace {

constexpr int kStatusPollSeconds = 1;

Object submit(const Client& self, const Object& target, py::arg_v payload) {
  return self.upload("add_task", {{"device", self.device_name()}, {"target", target}},
                     std::move(payload), "task_id");
}

Object await_result(const Client& self, const Object& task_id) {
  if (task_id.is_none()) fail(PyExc_RuntimeError, "The server did not accept the task.");
  for (;; sleep_seconds(kStatusPollSeconds)) {
    const Object status = self.call("get_status", task_id);
    if (status == protocol::kCompleted) return self.call("get_result", task_id);
    if (status.is_none()) {
      fail(PyExc_RuntimeError, "The server gives no status for task ", task_id, ".");
    }
  }
}

Object send_call(const Client& self, const Object& target, const Object& wait, const Object& func,
                 const Object& args, const Object& kwargs) {
  const Object source = source_of(func);
  const Record record = Record::make(source, func.attr("__name__"), args, kwargs);
  const Object upload_file = paths::join(self.save_directory(), concat("tmp_", random_hex()));
  with_file(open_file(upload_file, "wb"),
            [&](const Object& file) { global("pickle").call("dump", record, file); });
  const Object task_id = submit(self, target, "file_path"_a = upload_file);
  remove_file(upload_file);
  return wait.is_true() ? await_result(self, task_id) : task_id;
}

}  // namespace

Object send(const Client& self, const Object& target, const Object& wait) {
  return make_decorator("Kestro.send", send_call, self, target, wait);
}

Object run(const Client& self, const Object& container_path, const Object& target,
           const Object& args, const Object& kwargs, const Object& wait) {
  if (!container_path.is_true()) fail(PyExc_ValueError, "A remote run needs a container_path.");
  const Object path = self.container_path(container_path);
  const Record record{read_pickle(path)};
  record.set_arguments(args.if_none(py::tuple()), kwargs.if_none(make_dict()));

  // These bytes go up, not the file: by then it may hold the arguments of a concurrent run.
  const Object payload = global("pickle").call("dumps", record);
  replace_bytes(path, payload);
  const Object task_id = submit(self, target, "data"_a = payload);
  return wait.is_true() ? await_result(self, task_id) : task_id;
}

}  // namespace kestro::remote
