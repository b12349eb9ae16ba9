#pragma once

#include "kestro/client/protocol.hpp"

namespace kestro {

// A container record: the map that is pickled into container files and task payloads.
struct Record : Object {
  // Enciphers `source` under the module's pass phrase.
  static Record make(const Object& source, const Object& func_name, const Object& args,
                     const Object& kwargs, const Object& kind = protocol::kPythonSource);

  // A packaged record also has a schema of its keyword arguments.
  static constexpr const char* kSchemaKey = "response_format";
  void add_schema() const;
  bool is_packaged() const { return contains(kSchemaKey); }

  Object func_name() const { return (*this)["func_name"]; }
  Object args() const { return call("get", "args").or_else(py::tuple()); }
  Object kwargs() const { return call("get", "kwargs").or_else(make_dict()); }
  void set_arguments(const Object& args, const Object& kwargs) const {
    set_item("args", args);
    set_item("kwargs", kwargs);
  }

  // These two change the record in place, and a caller who passed it to `run` sees that.
  Object settle_kind() const { return call("setdefault", "cspl", protocol::kPythonSource); }
  Object decipher(const Object& pass_phrase) const;
};

// The text of a function's definition, as it goes into a record.
Object source_of(const Object& function);

}  // namespace kestro
