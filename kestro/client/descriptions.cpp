/*
 * Keeps descriptions in a JSON file by reading the whole map, changing one entry and writing
 * everything back, so callers must not let two changes overlap.
 */
#include "kestro/client/descriptions.hpp"

#include "kestro/python/files.hpp"

namespace kestro {

Descriptions::Descriptions(const Object& directory) : path_(paths::join(directory, kFileName)) {}

Object Descriptions::read() const {
  if (!paths::exists(path_)) return make_dict();
  return with_file(open_file(path_, "r"), global("json").attr("load"));
}

void Descriptions::set(const Object& name, const Object& description) const {
  const Object all = read();
  // An existing entry is replaced whole, not merged.
  all.set_item(name, make_dict({{"description", description}}));
  write(all);
}

void Descriptions::remove(const Object& name) const {
  const Object all = read();
  // An unknown name is no error; the file is rewritten all the same.
  if (all.contains(name)) all.del_item(name);
  write(all);
}

void Descriptions::write(const Object& all) const {
  replace_file(path_, {.text = true},
               [&](const Object& file) { global("json").call("dump", all, file); });
}

}  // namespace kestro
