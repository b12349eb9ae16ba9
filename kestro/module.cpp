// The entry point of the extension module `kestro`, and the order in which it starts up.

#include "kestro/surface.hpp"

namespace kestro {
namespace {

constexpr const char* kDoc =
    "Turn a function into a container and run it here, in a child process, in its own\n"
    "virtual environment, or on another machine.";

void define(Scope& module) {
  module.import("os")
      .import("re")
      .import("uuid")
      .import("json")
      .import("time")
      .import("pickle")
      .import("inspect")
      .import("multiprocessing")
      .import_from("datetime", {"datetime"})
      .import_from("functools", {"wraps"})
      .import_from("urllib.parse", {"urljoin"})
      .import("threading")
      .import("requests")
      .import_from("flask", {"Flask", "jsonify", "request", "send_file"})
      .import_from("flask_cors", {"CORS"})
      .import_from("aes_crypto", {"AESCrypto"})
      .import_from("typing", {"Any", "Optional"});

  surface::define_container_worker(module);
  surface::define_parallel_task(module);
  surface::define_extens(module);
  surface::define_api_controller(module);
  surface::define_service(module);

  module.import("subprocess").import("sys").import("venv").import("tempfile");

  surface::define_kestro(module);
  surface::define_kestro_server(module);
}

int run_module_exec_slot(PyObject* module) { return execute_module(module, kDoc, define); }

}  // namespace
}  // namespace kestro

PyMODINIT_FUNC PyInit_kestro() {
  return kestro::module_definition<kestro::run_module_exec_slot>("kestro");
}
