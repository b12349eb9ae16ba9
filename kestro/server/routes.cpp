#include "kestro/server/routes.hpp"

#include "kestro/python/define.hpp"

namespace kestro::server {
namespace {

struct Route {
  const char* name;
  Object (*handler)(const Context&);
  bool allows_get = false;
};

constexpr Route kRoutes[] = {
    {"register", routes::register_device},
    {"group_add", routes::group_add},
    {"group_remove", routes::group_remove},
    {"group_create", routes::group_create},
    {"add_task", routes::add_task},
    {"upload_result", routes::upload_result},
    {"update_status", routes::update_status},
    {"get_tasks", routes::get_tasks},
    {"get_result", routes::get_result},
    {"get_status", routes::get_status},
    {"ask", routes::ask},
    {"get_container", routes::get_container},
    {"push", routes::push},
    {"download_container", routes::download_container},
    {"set_value", routes::set_value},
    {"get_value", routes::get_value},
    {"set_file", routes::set_file},
    {"get_file", routes::get_file},
    {"add_description", routes::add_description},
    {"get_descriptions", routes::get_descriptions, /*allows_get=*/true},
};

}  // namespace

void setup_routes(const Object& self) {
  const Object app = self.attr("service").attr("app");
  // Results, values and descriptions come back with their members in the order they were stored.
  app.attr("json").set_attr("sort_keys", false);

  const Context context = Context::of(self);
  for (const auto& [name, handler, allows_get] : kRoutes) {
    const Object methods = allows_get ? make_list({"GET", "POST"}) : make_list({"POST"});
    const Object publish = app.call("route", concat("/", name), "methods"_a = methods);
    publish(
        local_function("KestroServer._setup_routes", std::string(name) + "()", handler, {context}));
  }
}

}  // namespace kestro::server
