// The public surface of the module: every name, signature and docstring, and the body behind each.
#pragma once

#include "kestro/python/define.hpp"

namespace kestro::surface {

void define_container_worker(Scope& module);
void define_parallel_task(Scope& module);
void define_extens(Scope& module);
void define_api_controller(Scope& module);
void define_service(Scope& module);
void define_kestro(Scope& module);
void define_kestro_server(Scope& module);

}  // namespace kestro::surface
