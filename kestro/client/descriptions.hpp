#pragma once

#include "kestro/python/object.hpp"

namespace kestro {

// The descriptions file of one directory: {name: {"description": …}} as JSON. Clients and the
// server each keep their own. It takes no lock.
class Descriptions {
 public:
  static constexpr const char* kFileName = "containers.json";

  explicit Descriptions(const Object& directory);

  // A missing file reads as the empty map.
  Object read() const;
  void set(const Object& name, const Object& description) const;
  void remove(const Object& name) const;

 private:
  void write(const Object& all) const;

  Object path_;
};

}  // namespace kestro
