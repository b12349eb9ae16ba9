#include "kestro/surface.hpp"

#include "kestro/client/calls.hpp"
#include "kestro/client/controller.hpp"
#include "kestro/client/service.hpp"
#include "kestro/server/routes.hpp"
#include "kestro/server/server.hpp"
#include "kestro/settings.hpp"

namespace kestro::surface {
namespace {

// A setting as the default of a parameter.
std::string literal(const char* setting) { return to_utf8(repr(setting)); }

}  // namespace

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

void define_kestro(Scope& module) {
  module
      .def_class("Kestro", "Client helper:\n"
                           "  - registers current device,\n"
                           "  - stores containers (no extension),\n"
                           "  - offers the decorators @create (package) and @send (task),\n"
                           "  - can run containers locally or remotely.")
      .def("__init__(self, url: str = " + literal(settings::kDefaultUrl) +
               ", device_description: str = '', save_directory: str = 'containers_folder',"
               " cache: bool = True)",
           client::init)
      .def("_auth(self) -> str", client::auth, "Register once; store the UUID in device.txt.")
      .def("add_to_group(self, group_name: str)", calls::add_to_group)
      .def("group_remove(self, group_name: str)", calls::group_remove)
      .def("group_create(self, group_name: str)", calls::group_create)
      .def("get_tasks(self)", calls::get_tasks)
      .def("get_result(self, task_id: str)", calls::get_result)
      .def("get_status(self, task_id: str)", calls::get_status)
      .def("upload_result(self, task_id: str, result)", calls::upload_result)
      .def("find_task(self, task_type: str = 'private')", calls::find_task)
      .def("set_value(self, name, value)", calls::set_value)
      .def("get_value(self, name)", calls::get_value)
      .def("set_file(self, file_name: str, file_path: str)", calls::set_file)
      .def("get_file(self, file_name: str, save_path: str)", calls::get_file)
      .def("set_binary(self, file_name, data)", calls::set_binary)
      .def("get_binary(self, file_name: str, save_path: str)", calls::get_binary);
}

void define_kestro_server(Scope& module) {
  using server::Device, server::Group, server::Task;

  Scope type = module.def_class(
      "KestroServer",
      "A tiny Flask server.  State (devices / groups / tasks) is persisted to disk.");
  type.def_class("Task").def("__init__(self, data: bytes, target: str)", Task::init);
  type.def_class("Group")
      .def("__init__(self)", Group::init)
      .def("add_device(self, device: 'KestroServer.Device')", Group::add_device)
      .def("remove_device(self, device: 'KestroServer.Device')", Group::remove_device);
  type.def_class("Device").def("__init__(self, name: str, description: str = '')", Device::init);
  type.def("__init__(self, *, port: str = '9000', host: str = '0.0.0.0',"
           " storage_dir: str = 'containers', values_dir: str = 'values', data_dir: str = 'data',"
           " reminder: int = 3)",
           server::init)
      .def("_save_state(self)", server::save_state)
      .def("_load_state(self)", server::load_state)
      .def("_setup_routes(self)", server::setup_routes)
      .def("run(self)", server::run);
}

}  // namespace kestro::surface
