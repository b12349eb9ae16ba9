#include "kestro/surface.hpp"

#include "kestro/client/calls.hpp"
#include "kestro/client/controller.hpp"
#include "kestro/client/service.hpp"
#include "kestro/containers/environment.hpp"
#include "kestro/containers/isolated.hpp"
#include "kestro/containers/listener.hpp"
#include "kestro/containers/packaging.hpp"
#include "kestro/containers/parallel.hpp"
#include "kestro/containers/remote.hpp"
#include "kestro/containers/run.hpp"
#include "kestro/containers/source.hpp"
#include "kestro/containers/store.hpp"
#include "kestro/server/routes.hpp"
#include "kestro/server/server.hpp"
#include "kestro/settings.hpp"

namespace kestro::surface {
namespace {

// A setting as the default of a parameter.
std::string literal(const char* setting) { return to_utf8(repr(setting)); }

}  // namespace

void define_container_worker(Scope& module) {
  module.def("_run_container_worker(container_name, kestro_instance, args, kwargs, use_vars,"
             " isolated, result_queue)",
             parallel::run_container_worker, "Worker function that runs in the new process.");
}

void define_parallel_task(Scope& module) {
  module.def_class("ParallelTask", "\n    Run Kestro container in a new process.\n    ")
      .def("__init__(self, container_name: str, kestro_instance: 'Kestro', args: tuple = None,"
           " kwargs: dict = None, use_vars: bool = True, isolated: bool = False)",
           parallel::init,
           "Create and start the task in new process.\n\n"
           "Args:\n"
           "    container_name: Name of the container to execute\n"
           "    kestro_instance: Instance of Kestro class\n"
           "    args: Arguments to pass to container\n"
           "    kwargs: Keyword arguments to pass to container\n"
           "    use_vars: Whether to use variables from container\n"
           "    isolated: Whether to run in isolated environment")
      .def("kill(self) -> bool", parallel::kill,
           "Kill the running process.\n\n"
           "Returns:\n"
           "    True if kill command was sent successfully, False otherwise")
      .def("is_finished(self) -> bool", parallel::is_finished,
           "Check if the task is finished.\n\n"
           "Returns:\n"
           "    True if task is completed, False if still running")
      .def("get_result(self, timeout: Optional[float] = None) -> Any", parallel::get_result,
           "Get the task result.\n\n"
           "Args:\n"
           "    timeout: Maximum time to wait for result (seconds).\n"
           "        If None, returns immediately if not finished.\n\n"
           "Returns:\n"
           "    Task result if available, raises exception if error occurred")
      .def("wait_for_completion(self, timeout: Optional[float] = None) -> bool",
           parallel::wait_for_completion,
           "Wait for task to complete.\n\n"
           "Args:\n"
           "    timeout: Maximum time to wait (seconds)\n\n"
           "Returns:\n"
           "    True if task completed, False if timeout")
      .def_property("is_alive(self) -> bool", parallel::is_alive,
                    "Check if the process is still alive.")
      .def("__repr__(self)", parallel::describe);
}

void define_extens(Scope& module) {
  module.def("extens(code: str) -> str", source::extens,
             "Replace every $extens('filename') directive in *code* with the file’s contents.");
}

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
      .def("send(self, target: str = 'all', wait: bool = True)", remote::send,
           "Decorator – on call, pickle (source + args) ⇢ upload as task.\n"
           "If *wait* is True, block until result and return it, else return task_id.")
      .def("create(self, container_path: str | None = None, push: bool = False)", packaging::create,
           "Decorator – save the wrapped function as local container (optionally push).")
      .def("container(self, *, func=None, code: str | None = None,"
           " container_path: str | None = None, args=None, kwargs=None,"
           " func_name: str | None = None, push: bool = False, cspl_type: str = 'fython')",
           packaging::container)
      .def("_container_path(self, name: str) -> str", store::container_path)
      .def("add_to_group(self, group_name: str)", calls::add_to_group)
      .def("group_remove(self, group_name: str)", calls::group_remove)
      .def("group_create(self, group_name: str)", calls::group_create)
      .def("add_description(self, container_name, container_description, local=True)",
           store::add_description)
      .def("get_descriptions(self, local=True)", store::get_descriptions)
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
      .def("get_binary(self, file_name: str, save_path: str)", calls::get_binary)
      .def("create_venv(self, container_name: str) -> str", environment::create_venv,
           "Create virtual environment if it doesn't exist based on container name.")
      .def("_get_venv_python(self, venv_path: str) -> str", environment::get_venv_python,
           "Get the Python executable path for the virtual environment.")
      .def("_run_in_venv(self, container_name: str, container_path: str, use_vars: bool,"
           " func_name: str = None, args: tuple = None, kwargs: dict = None)",
           isolated::run_in_venv, "Run container in isolated virtual environment.")
      .def("push(self, pickle_file_path)", store::push)
      .def("get_source(self, container_path=None, data=None)", store::get_source)
      .def("remove_container(self, container_path=None, local=True)", store::remove_container)
      .def("get_response_format(self, container_path=None, data=None)", store::get_response_format)
      .def("run(self, container_path: str | None = None, use_vars: bool = False,"
           " func_name: str | None = None, data=None, set_globals=None, target: str | None = None,"
           " exec_func=None, kwargs=None, args=None, wait: bool = True, pin: str = " +
               literal(settings::kPassPhrase) + ", isolated: bool = False)",
           execution::run)
      .def("_status_updater(self, task_id: str, delay: float, stop_event: 'threading.Event')",
           listener::status_updater,
           "Периодически шлёт update_status, пока stop_event не установлен.")
      .def("listener(self, task_type: str = 'all', set_globals=None, reminder: float = 1.0,"
           " exec_func=None)",
           listener::listen, "Бесконечно запрашивает задачи, выполняет их и отчитывается.")
      .def("download_container(self, container_name: str, save_path: str)",
           store::download_container);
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
