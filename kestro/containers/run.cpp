#include "kestro/containers/run.hpp"

#include "kestro/containers/arguments.hpp"
#include "kestro/containers/remote.hpp"
#include "kestro/containers/source.hpp"
#include "kestro/python/console.hpp"
#include "kestro/python/files.hpp"

namespace kestro::execution {
namespace {

// What the caller of `run` wants done with the container's function.
struct Invocation {
  Object use_vars;  // call it, instead of returning it
  Object func_name;
  Arguments arguments;
};

Object load_record(const Client& self, const Object& container_path) {
  if (container_path.is_none()) fail(PyExc_ValueError, "Provide container_path or raw data.");
  const Object path = self.container_path(container_path);
  self.log(path);
  const auto read = [&] { return read_pickle(path); };
  return catching(PyExc_OSError, read, [&](const Object&) {
    if (paths::exists(path)) throw;
    print_line("Container not found locally, downloading …");
    self.call("download_container", paths::basename(path), path);
    return read();
  });
}

void log_output(const Client& self, const Object& result) {
  self.log(make_dict({{"Output", result}}));
}

void log_call(const Client& self, const Arguments& arguments, const Object& result) {
  self.log(make_dict({{"Input", make_list({arguments.args, arguments.kwargs})}}));
  log_output(self, result);
}

Object define_function(const Object& text, const Object& name, const Object& set_globals) {
  // A directive may hide in a comment, so that the file it stands in is valid Python.
  const Object unhidden = text.call("replace", "#$extens", "$extens");
  const Object code = global("extens")(source::dedented(unhidden));
  const Object names = set_globals.or_else(make_dict());
  global("exec")(global("compile")(code, "<string>", "exec"), names, names);

  Object function = names[name];
  if (!PyCallable_Check(function.ptr())) {
    fail(PyExc_ValueError, "Object inside container is not callable.");
  }
  return function;
}

Object run_python(const Client& self, const Record& record, const Object& text,
                  const Invocation& invocation, const Object& set_globals) {
  const Object name = invocation.func_name.is_true() ? invocation.func_name : record.func_name();
  Object function = define_function(text, name, set_globals);
  if (!invocation.use_vars.is_true()) return function;

  Arguments arguments = invocation.arguments.completed_from(record);
  if (invocation.arguments.kwargs.is_none() && record.is_packaged()) {
    arguments.fit_keywords_to(function);
  }
  Object result = arguments.pass_to(function);
  log_call(self, arguments, result);
  return result;
}

Object run_other_kind(const Client& self, const Object& text, const Object& exec_func) {
  Object result = exec_func.is_true() ? exec_func(text) : text;
  log_output(self, result);
  return result;
}

Object run_isolated(const Client& self, const Record& record, const Object& container_path,
                    const Invocation& invocation) {
  const auto& [use_vars, func_name, arguments] = invocation;
  Object result = self.call("_run_in_venv", "container_name"_a = paths::stem(container_path),
                            "container_path"_a = container_path, "use_vars"_a = use_vars,
                            "func_name"_a = func_name, "args"_a = arguments.args,
                            "kwargs"_a = arguments.kwargs);
  if (use_vars.is_true()) log_call(self, arguments.completed_from(record), result);
  return result;
}

Object report(const Object& error) {
  Object text = error_text(error);  // Never empty: the server would refuse that as a result.
  print_line(text);
  return text;
}

}  // namespace

Object run(const Client& self, const Object& container_path, const Object& use_vars,
           const Object& func_name, const Object& data, const Object& set_globals,
           const Object& target, const Object& exec_func, const Object& kwargs, const Object& args,
           const Object& wait, const Object& pin, const Object& isolated) {
  const auto dispatch = [&] {
    if (!target.is_none()) return remote::run(self, container_path, target, args, kwargs, wait);

    const Record record{data.is_none() ? load_record(self, container_path) : data};
    const Invocation invocation{use_vars, func_name, {args, kwargs}};
    if (isolated.is_true() && container_path.is_true()) {
      return run_isolated(self, record, container_path, invocation);
    }
    const bool is_python = record.settle_kind() == protocol::kPythonSource;
    const Object text = record.decipher(pin);
    return is_python ? run_python(self, record, text, invocation, set_globals)
                     : run_other_kind(self, text, exec_func);
  };
  return boundary(dispatch, report);
}

}  // namespace kestro::execution
