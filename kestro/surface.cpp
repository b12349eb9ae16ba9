#include "kestro/surface.hpp"

#include "kestro/client/controller.hpp"
#include "kestro/client/service.hpp"

namespace kestro::surface {

void define_api_controller(Scope& module) {
  module
      .def_class("APIController",
                 "Wrapper around requests; can optionally return a single JSON key.")
      .def("__init__(self, url: str)", controller::init)
      .def("run(self, method_name: str, method_type: str = 'POST', params: dict | None = None,"
           " data: bytes | None = None, file_path: str | None = None, headers: dict | None = None,"
           " json_key: str | None = None, verify: bool = True, timeout: int = 3600)",
           controller::run);
}

void define_service(Scope& module) {
  module.def_class("Service")
      .def("__init__(self, port: str = '9000', host: str = '0.0.0.0')", service::init)
      .def("add_method(self, func, route: str, methods=('POST', 'GET'))", service::add_method)
      .def("run(self)", service::run);
}

}  // namespace kestro::surface
