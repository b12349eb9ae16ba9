#include "kestro/containers/record.hpp"

#include "kestro/containers/source.hpp"
#include "kestro/python/imports.hpp"
#include "kestro/settings.hpp"

namespace kestro {
namespace {

// By exact type: a subclass, like everything else, counts as "string".
const char* json_type(py::handle value) {
  if (value.is_none()) return "null";
  if (PyBool_Check(value.ptr())) return "boolean";
  if (PyLong_CheckExact(value.ptr())) return "integer";
  if (PyFloat_CheckExact(value.ptr())) return "number";
  if (PyList_CheckExact(value.ptr())) return "array";
  if (PyDict_CheckExact(value.ptr())) return "object";
  return "string";
}

Object cipher(const Object& pass_phrase) { return global("AESCrypto")(pass_phrase); }

}  // namespace

Record Record::make(const Object& source, const Object& func_name, const Object& args,
                    const Object& kwargs, const Object& kind) {
  const Object enciphered = cipher(settings::kPassPhrase).call("encrypt_text", source);
  return {make_dict({{protocol::kSourceKey, enciphered},
                     {"func_name", func_name},
                     {"args", args},
                     {"kwargs", kwargs},
                     {"cspl", kind}})};
}

void Record::add_schema() const {
  const Object properties = make_dict();
  for (py::handle item : (*this)["kwargs"].call("items")) {
    const auto [name, value] = borrow(item).unpack<2>();
    properties.set_item(name, make_dict({{"type", json_type(value)}}));
  }
  const Object schema = make_dict(
      {{"type", "object"}, {"properties", properties}, {"required", py::list(properties)}});
  set_item(kSchemaKey, make_dict({{"type", "json_object"}, {"schema", schema}}));
}

Object Record::decipher(const Object& pass_phrase) const {
  Object text = cipher(pass_phrase).call("decrypt_text", (*this)[protocol::kSourceKey]);
  set_item(protocol::kSourceKey, text);
  return text;
}

Object source_of(const Object& function) {
  return source::without_decorators(global("inspect").call("getsource", function));
}

}  // namespace kestro
