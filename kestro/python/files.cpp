#include "kestro/python/files.hpp"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace kestro {
namespace {

// A draft's name owes nothing to its target's, which may already be as long as a name can be.
constexpr const char* kDraftPrefix = ".kestro-draft-";

Object read_all(const Object& file) { return file.call("read"); }

// Errors name the target: the caller has never heard of the draft.
Object open_draft(const Object& draft, const Object& target) {
  return catching(
      PyExc_OSError, [&] { return open_file(draft, "wb"); },
      [&](const Object& error) -> Object {
        error.set_attr("filename", target);
        throw;
      });
}

// A draft is locked for as long as its writer needs it, and a writer's death releases the lock.
// False only if someone else has it: not every file system has locks.
bool try_lock(const Object& file, int kind) {
  return ::flock(file.call("fileno").cast<int>(), kind | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

void remove_if_abandoned(const Object& draft) {
  with_file(open_file(draft, "rb"), [&](const Object& file) {
    if (try_lock(file, LOCK_SH)) remove_file(draft);
  });
}

py::list entries_of(const Object& directory) {
  py::list entries;
  ignoring(PyExc_OSError, [&] { entries = global("os").call("listdir", directory); });
  return entries;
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
  const Object os = global("os");
  const Object name = os.call("fsdecode", path);
  const Object target = paths::followed(name);
  // This raises for a link that opening would not follow either, such as one in a loop.
  ignoring(PyExc_FileNotFoundError, [&] { os.call("stat", name); });
  const bool exists = paths::exists(name);
  // A device or a pipe, /dev/null say, is there to be written to, not replaced.
  if (exists && !paths::is_file(target)) return with_file(open_file(name, mode), write);

  const Object draft = paths::join(paths::dirname(target), concat(kDraftPrefix, random_hex()));
  Finally discard([&] { remove_file(draft); });
  with_file(open_draft(draft, name), [&](const Object& lock) {
    // Until it is locked, the draft looks abandoned and may be removed.
    if (!try_lock(lock, LOCK_EX) || !paths::exists(draft)) return replace_file(path, how, write);
    if (exists) copy_mode(target, draft);
    // Closing may be what reports a failed write, so a duplicate is closed while the lock lasts.
    with_file(open_file(os.call("dup", lock.call("fileno")), mode), [&](const Object& file) {
      write(file);
      file.call("flush");
      if (how.durable) os.call("fsync", file.call("fileno"));
    });
    os.call("replace", draft, target);
  });
  discard.dismiss();
}

void replace_bytes(const Object& path, const Object& bytes, Replacement how) {
  replace_file(path, how, [&](const Object& file) { file.call("write", bytes); });
}

void replace_pickle(const Object& path, const Object& value, Replacement how) {
  replace_file(path, how, [&](const Object& file) { global("pickle").call("dump", value, file); });
}

void remove_drafts(const Object& directory) {
  const Object path = global("os").call("fsdecode", directory);
  py::set places;
  for (py::handle entry : entries_of(path)) {
    places.add(paths::dirname(paths::followed(paths::join(path, entry))));
  }
  for (py::handle place : places) {
    for (py::handle entry : entries_of(Object::borrow(place))) {
      if (!is_draft_name(Object::borrow(entry))) continue;
      ignoring(PyExc_OSError, [&] { remove_if_abandoned(paths::join(place, entry)); });
    }
  }
}

bool is_draft_name(const Object& name) { return name.call("startswith", kDraftPrefix).is_true(); }

}  // namespace kestro
