// The extension module `aes_crypto`, which kestro knows only by importing it.
//
// It keeps the interpreter lock throughout. That guards the remembered keys, and it means that no
// daemon thread is inside OpenSSL when OpenSSL cleans up at exit.

#include "aes_crypto/cipher.hpp"
#include "kestro/python/define.hpp"

namespace aes_crypto {
namespace {

using kestro::bytes_view, kestro::from_utf8, kestro::Object, kestro::to_utf8;

void init(const Object& self, const Object& pass_phrase) {
  self.set_attr("_key", pybind11::bytes(derive_key(to_utf8(pass_phrase))));
}

Object encrypt_text(const Object& self, const Object& text) {
  const Object key = self.attr("_key");
  return from_utf8(encrypt(bytes_view(key), to_utf8(text)));
}

Object decrypt_text(const Object& self, const Object& value) {
  const Object key = self.attr("_key");
  return from_utf8(decrypt(bytes_view(key), to_utf8(value)));
}

void define(kestro::Scope& module) {
  module.def_class("AESCrypto", "AES-256-GCM for texts, under a key derived from a pass phrase.")
      .def("__init__(self, pass_phrase: str)", init)
      .def("encrypt_text(self, text: str) -> str", encrypt_text,
           "Encipher *text*. The result is ASCII, and different every time.")
      .def("decrypt_text(self, value: str) -> str", decrypt_text,
           "Undo encrypt_text. Raises ValueError for another pass phrase or an altered value.");
}

int execute(PyObject* module) {
  return kestro::execute_module(module, "The cipher of kestro's containers.", define);
}

}  // namespace
}  // namespace aes_crypto

PyMODINIT_FUNC PyInit_aes_crypto() {
  return kestro::module_definition<aes_crypto::execute>("aes_crypto");
}
