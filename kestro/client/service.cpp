/*
 * Wraps a Flask application that init creates and opens to cross-origin requests, add_method gives
 * its routes, and run then serves on the stored host and port.
 */
#include "kestro/client/service.hpp"

#include "kestro/python/imports.hpp"

namespace kestro::service {

void init(const Object& self, const Object& port, const Object& host) {
  self.set_attr("app", global("Flask")(global("__name__")));
  global("CORS")(self.attr("app"));
  self.set_attr("port", port);
  self.set_attr("host", host);
}

void add_method(const Object& self, const Object& func, const Object& route,
                const Object& methods) {
  // Without an endpoint Flask names the rule after the function, so two different functions of the
  // same name collide.
  self.attr("app").call("add_url_rule", route, "view_func"_a = func,
                        "methods"_a = global("list")(methods));
}

void run(const Object& self) {
  self.attr("app").call("run", "debug"_a = false, "host"_a = self.attr("host"),
                        "port"_a = self.attr("port"));
}

}  // namespace kestro::service
