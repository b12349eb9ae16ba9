#include "kestro/python/files.hpp"

#include <cstring>

namespace kestro {
namespace {

// A draft's name owes nothing to its target's, which may already be as long as a name can be.
constexpr const char* kDraftPrefix = ".kestro-draft-";

Object read_all(const Object& file) { return file.call("read"); }

// Errors name the target: the caller has never heard of the draft.
Object open_draft(const Object& draft, const Object& target, const char* mode) {
  return catching(
      PyExc_OSError, [&] { return open_file(draft, mode); },
      [&](const Object& error) -> Object {
        error.set_attr("filename", target);
        throw;
      });
}

// Its owner may have made the old file private. Not every file system has modes.
void copy_mode(const Object& from, const Object& to) {
  ignoring(PyExc_OSError, [&] { import_module("shutil").call("copymode", from, to); });
}

}  // namespace

Object open_file(const Object& path, const char* mode) {
  const Object open = global("open");
  return std::strchr(mode, 'b') ? open(path, mode) : open(path, mode, "encoding"_a = "utf-8");
}

Object read_bytes(const Object& path) {
  // A buffer would only add system calls to reading everything at once.
  return with_file(global("open")(path, "rb", /*buffering=*/0), read_all);
}

Object read_text(const Object& path) { return with_file(open_file(path, "r"), read_all); }

Object read_pickle(const Object& path) { return global("pickle").call("loads", read_bytes(path)); }

void write_bytes(const Object& path, const Object& bytes) {
  with_file(open_file(path, "wb"), [&](const Object& file) { file.call("write", bytes); });
}

void make_directories(const Object& path) {
  global("os").call("makedirs", path, "exist_ok"_a = true);
}

void remove_file(const Object& path) { global("os").call("remove", path); }

void remove_tree(const Object& path) {
  import_module("shutil").call("rmtree", path, "ignore_errors"_a = true);
}

Object random_hex() { return global("uuid").call("uuid4").attr("hex"); }

void replace_file(const Object& path, Replacement how,
                  const std::function<void(const Object&)>& write) {
  const char* mode = how.text ? "w" : "wb";
  const bool exists = paths::exists(path);
  // A device or a pipe, /dev/null say, is there to be written to, not replaced.
  if (exists && !paths::is_file(path)) return with_file(open_file(path, mode), write);

  const Object os = global("os");
  const Object target = os.call("fsdecode", path);
  const Object draft = paths::join(paths::dirname(target), concat(kDraftPrefix, random_hex()));
  Finally discard([&] { remove_file(draft); });
  with_file(open_draft(draft, target, mode), [&](const Object& file) {
    if (exists) copy_mode(target, draft);
    write(file);
    file.call("flush");
    if (how.durable) os.call("fsync", file.call("fileno"));
  });
  os.call("replace", draft, target);
  discard.dismiss();
}

void replace_bytes(const Object& path, const Object& bytes, Replacement how) {
  replace_file(path, how, [&](const Object& file) { file.call("write", bytes); });
}

void replace_pickle(const Object& path, const Object& value, Replacement how) {
  replace_file(path, how, [&](const Object& file) { global("pickle").call("dump", value, file); });
}

void remove_drafts(const Object& directory) {
  const Object os = global("os");
  const Object path = os.call("fsdecode", directory);
  for (py::handle entry : os.call("listdir", path)) {
    if (is_draft_name(Object::borrow(entry))) remove_file(paths::join(path, entry));
  }
}

bool is_draft_name(const Object& name) { return name.call("startswith", kDraftPrefix).is_true(); }

}  // namespace kestro
