// Registration and groups.

#include "kestro/server/http.hpp"
#include "kestro/server/routes.hpp"

namespace kestro::server::routes {
namespace {

Object change_membership(const Context& context, const char* group_method, const char* outcome) {
  const auto [device_name, group_name] = json_members("device_name", "group_name");

  State state(context);
  if (!state.has_group(group_name) || !state.has_device(device_name)) {
    return refusal("device or group not found");
  }
  state.group(group_name).call(group_method, state.device(device_name));
  state.save();
  return answer({{"Completed", outcome}});
}

}  // namespace

Object register_device(const Context& context) {
  const Object description = json_body().call("get", "description", "");
  if (protocol::nests_too_deeply(description)) {
    return refusal(protocol::nesting_complaint("description"));
  }

  State state(context);
  const Object name = state.add_device(description);
  state.save();
  return answer({{"device_name", name}});
}

Object group_add(const Context& context) {
  return change_membership(context, "add_device", "added");
}

Object group_remove(const Context& context) {
  return change_membership(context, "remove_device", "removed");
}

Object group_create(const Context& context) {
  const auto [name] = json_members("group_name");

  State state(context);
  if (state.has_group(name)) return refusal("group exists");
  state.add_group(name);
  state.save();
  return answer({{"Completed", "created"}});
}

}  // namespace kestro::server::routes
