#include "kestro/containers/isolated.hpp"

#include <cstdio>

#include "kestro/containers/environment.hpp"
#include "kestro/containers/termination.hpp"
#include "kestro/python/files.hpp"

namespace kestro::isolated {
namespace {

// An empty file in the system's temporary directory, for as long as this object lives.
class TemporaryFile {
 public:
  explicit TemporaryFile(const char* suffix)
      : path_(with_file(
            global("tempfile").call("NamedTemporaryFile", "delete"_a = false, "suffix"_a = suffix),
            [](const Object& file) { return file.attr("name"); })) {}

  const Object& path() const { return path_; }

 private:
  Object path_;
  Finally<std::function<void()>> remove_{
      [this] { ignoring(PyExc_OSError, [this] { global("os").call("unlink", path_); }); }};
};

bool needs_escape(Py_UCS4 c) {
  const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
  return control || Py_UNICODE_IS_SURROGATE(c);  // UTF-8 cannot hold a lone surrogate.
}

// A double-quoted literal that reads back as exactly the value's text form.
Object literal(const Object& value) {
  const Object text = str(value);
  std::string escaped;
  for (py::handle item : text) {
    const Py_UCS4 c = PyUnicode_ReadChar(item.ptr(), 0);
    if (needs_escape(c)) {
      char escape[sizeof "\\u00000000"];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      escaped += escape;
    } else {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += to_utf8(Object::borrow(item));
    }
  }
  return concat("\"", escaped, "\"");
}

constexpr const char* kChildScript = R"(
import kestro
import pickle

isolated_kestro = kestro.Kestro(
    url={url},
    device_description={description},
    save_directory={save_directory},
    cache={cache!r}
)

result = isolated_kestro.run(
    container_path={container_path},
    use_vars={use_vars!r},
    func_name={func_name!r},
    args={args!r},
    kwargs={kwargs!r},
    isolated=False  # Important: don't recurse into isolation
)

# Output the result as pickled data
with open({result_path}, "wb") as f:
    pickle.dump(result, f)
)";

// `values` fills every gap of the script but the result's path.
Object run_script(const Object& python, const Object& values) {
  const TemporaryFile result(".pkl");
  const TemporaryFile script(".py");
  values.set_item("result_path", literal(result.path()));
  write_bytes(script.path(), Object(kChildScript).call("format_map", values).call("encode"));

  // Without -P the script's directory would head the import path, and anyone may write there.
  if (const auto errors = environment::failure_of(make_list({python, "-P", script.path()}))) {
    fail(PyExc_Exception, "Isolated execution failed: ", *errors);
  }
  return read_pickle(result.path());
}

}  // namespace

Object run_in_venv(const Client& self, const Object& container_name, const Object& container_path,
                   const Object& use_vars, const Object& func_name, const Object& args,
                   const Object& kwargs) {
  const Object values = make_dict({
      {"url", literal(self.attr("controller").attr("base_url"))},
      {"description", literal(concat(self.attr("device_description"), "_isolated"))},
      {"save_directory", literal(self.save_directory())},
      {"cache", self.attr("cache")},
      {"container_path", literal(container_path)},
      {"use_vars", use_vars},
      {"func_name", func_name},
      {"args", args},
      {"kwargs", kwargs},
  });
  Object result;
  termination::deferred([&] {
    const Object venv_path = self.call("create_venv", container_name);
    result = run_script(self.call("_get_venv_python", venv_path), values);
  });
  return result;
}

}  // namespace kestro::isolated
