// ParallelTask: one stored container in a child process, which sends back one message,
// ("success", result) or ("error", text). The methods take no lock.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::parallel {

// The child's side: the module's `_run_container_worker`.
void run_container_worker(const Object& container_name, const Object& kestro_instance,
                          const Object& args, const Object& kwargs, const Object& use_vars,
                          const Object& isolated, const Object& result_queue);

// A ParallelTask instance.
struct Task : Object {
  Object process() const { return attr("process"); }
  Object queue() const { return attr("result_queue"); }
  Object result() const { return attr("_result"); }
  Object error() const { return attr("_exception"); }
  bool has_outcome() const { return !result().is_none() || !error().is_none(); }
  void set_finished(bool finished = true) const { set_attr("_finished", finished); }
};

void init(const Task& self, const Object& container_name, const Object& kestro_instance,
          const Object& args, const Object& kwargs, const Object& use_vars, const Object& isolated);
bool kill(const Task& self);
bool is_finished(const Task& self);
Object get_result(const Task& self, const Object& timeout);
bool wait_for_completion(const Task& self, const Object& timeout);
bool is_alive(const Task& self);
Object describe(const Task& self);

}  // namespace kestro::parallel
