#include "kestro/containers/packaging.hpp"

#include "kestro/containers/decorator.hpp"
#include "kestro/containers/record.hpp"
#include "kestro/containers/source.hpp"
#include "kestro/python/console.hpp"
#include "kestro/python/files.hpp"

namespace kestro::packaging {
namespace {

// The defaults of a function's positional parameters, by name.
Object default_kwargs(const Object& function) {
  const Object parameters = global("inspect").call("getfullargspec", function);
  const py::list defaults = parameters.attr("defaults").or_else(make_list());
  const py::list names = parameters.attr("args");
  const std::size_t first = names.size() - defaults.size();
  py::dict result;
  for (std::size_t i = 0; i < defaults.size(); ++i) result[names[first + i]] = defaults[i];
  return result;
}

Object store(const Client& self, const Record& record, const Object& container_path,
             const Object& push) {
  record.add_schema();
  Object path = self.container_path(container_path.or_else(record.func_name()));
  if (const Object directory = paths::dirname(path); directory.is_true()) {
    make_directories(directory);
  }
  replace_pickle(path, record);
  if (push.is_true()) self.call("push", path);
  return path;
}

Object package_call(const Client& self, const Object& container_path, const Object& push,
                    const Object& func, const Object& args, const Object& /*kwargs*/) {
  const Object source = source_of(func);
  const Record record = Record::make(source, func.attr("__name__"), args, default_kwargs(func));
  Object path = store(self, record, container_path, push);
  print_line("Container stored: ", path);
  return path;
}

}  // namespace

Object create(const Client& self, const Object& container_path, const Object& push) {
  return make_decorator("Kestro.create", package_call, self, container_path, push);
}

Object container(const Client& self, const Object& func, const Object& code,
                 const Object& container_path, const Object& args, const Object& kwargs,
                 const Object& func_name, const Object& push, const Object& cspl_type) {
  const bool is_python = cspl_type == protocol::kPythonSource;
  Object source = code;
  Object name = func_name;
  if (is_python && !func.is_none()) {
    source = source_of(func);
    name = func.attr("__name__");
  } else if (code.is_none()) {
    fail(PyExc_ValueError, "Either func or raw code must be supplied.");
  } else if (is_python) {
    source = source::without_decorators(code);
  }
  const Object keywords = func.is_none() ? kwargs.if_none(make_dict()) : default_kwargs(func);
  return store(self, Record::make(source, name, args, keywords, cspl_type), container_path, push);
}

}  // namespace kestro::packaging
