// Paths and files, by way of the interpreter: any path-like works, errors are the usual OSErrors,
// and other threads run meanwhile.
#pragma once

#include <functional>

#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {

namespace paths {

template <class... Arguments>
Object os_path(const char* function, const Arguments&... arguments) {
  return global("os").attr("path").call(function, arguments...);
}

template <class... Parts>
Object join(const Parts&... parts) {
  return os_path("join", parts...);
}
inline Object absolute(const Object& path) { return os_path("abspath", path); }
inline Object basename(const Object& path) { return os_path("basename", path); }
inline Object dirname(const Object& path) { return os_path("dirname", path); }
inline Object stem(const Object& path) {
  return os_path("splitext", basename(path)).unpack<2>()[0];
}
// Where a symbolic link leads, even if nothing is there yet. Any other path stays as it is.
inline Object followed(const Object& path) {
  return os_path("islink", path).is_true() ? os_path("realpath", path) : path;
}
inline bool exists(const Object& path) { return os_path("exists", path).is_true(); }
inline bool is_file(const Object& path) { return os_path("isfile", path).is_true(); }
inline bool same_entry(const Object& a, const Object& b) {
  return exists(a) && exists(b) && os_path("samefile", a, b).is_true();
}

}  // namespace paths

// Gives what `use(file)` gives, and closes the file on every path.
template <class Use>
auto with_file(const Object& file, Use&& use) {
  const Finally close([&] { file.call("close"); });
  return use(file);
}

// Text is always UTF-8.
Object open_file(const Object& path, const char* mode);

Object read_bytes(const Object& path);
Object read_text(const Object& path);
Object read_pickle(const Object& path);
void write_bytes(const Object& path, const Object& bytes);

void make_directories(const Object& path);
void remove_file(const Object& path);
// Removes as much as it can, and complains about nothing.
void remove_tree(const Object& path);

// 32 random hexadecimal digits.
Object random_hex();

struct Replacement {
  bool text = false;
  bool durable = false;  // on the disk before it takes the old file's place
};

// Replaces a file atomically with what `write(file)` writes. A reader, or a restart after a kill,
// finds the old content or the new. If `write` fails, the old content stays. A symbolic link
// stays too: the file that it leads to is replaced.
void replace_file(const Object& path, Replacement how,
                  const std::function<void(const Object&)>& write);
void replace_bytes(const Object& path, const Object& bytes, Replacement how = {});
void replace_pickle(const Object& path, const Object& value, Replacement how = {});

// Whether replace_file could have given this name to a file that it is still writing.
bool is_draft_name(const Object& name);
// Removes those that killed processes have left, in a directory and wherever its links lead. It
// spares those that are being written, and complains about nothing.
void remove_drafts(const Object& directory);

}  // namespace kestro
