// KestroServer: its construction and its state file.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::server {

// The state file, in the storage directory. Copies of unreadable ones have names that begin alike.
inline constexpr const char* kStateFileName = "_state.pickle";

void init(const Object& self, const Object& port, const Object& host, const Object& storage_dir,
          const Object& values_dir, const Object& data_dir, const Object& reminder);

// Both report a failure on the console instead of raising it. Saving needs the state lock.
void save_state(const Object& self);
void load_state(const Object& self);

void run(const Object& self);

}  // namespace kestro::server
