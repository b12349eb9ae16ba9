#include "kestro/containers/environment.hpp"

#include "kestro/containers/directory_lock.hpp"
#include "kestro/containers/termination.hpp"
#include "kestro/python/console.hpp"
#include "kestro/python/threads.hpp"

namespace kestro::environment {
namespace {

constexpr const char* kWheelName = "kestro-0.1.0-py3-none-any.whl";
constexpr double kLockPollSeconds = 0.05;

std::optional<Object> find_wheel(const Client& self) {
  for (const Object& path : {Object(kWheelName), paths::join(self.save_directory(), kWheelName)}) {
    if (paths::exists(path)) return paths::absolute(path);
  }
  return std::nullopt;
}

void install_wheel(const Client& self, const Object& python) {
  print_line("Installing kestro_v1 in container environment...");
  const auto wheel = find_wheel(self);
  if (!wheel) {
    print_line("Warning: No ", kWheelName, " file found. Please provide ", kWheelName,
               " to use isolated environments.");
    return print_line("Searched in: current directory, save directory, and working directory");
  }
  print_line("Found kestro_v1 wheel at: ", *wheel);
  if (const auto errors = failure_of(make_list({python, "-m", "pip", "install", *wheel}))) {
    print_line("Warning: Failed to install kestro: ", *errors);
    return print_line("You may need to install kestro manually in the virtual environment");
  }
  print_line("Kestro installed successfully in virtual environment");
}

// A pip that is killed leaves its temporary files behind, so it gets a directory that we remove.
// The variable that says so is process-wide, and is left alone if another thread could notice. The
// child of a ParallelTask, where the killing happens, has no other thread.
void with_own_temporary_directory(const std::function<void()>& work) {
  if (global("threading").call("active_count").cast<int>() > 1) return work();

  const Object variables = global("os").attr("environ");
  const Object previous = variables.call("get", "TMPDIR");
  const Object directory = global("tempfile").call("mkdtemp");
  const Finally restore([&] {
    previous.is_none() ? variables.del_item("TMPDIR") : variables.set_item("TMPDIR", previous);
    remove_tree(directory);
  });
  variables.set_item("TMPDIR", directory);
  work();
}

void populate(const Client& self, const Object& path) {
  with_own_temporary_directory([&] {
    termination::permitted([&] { global("venv").call("create", path, "with_pip"_a = true); });
    print_line("Container environment created at: ", path);
    install_wheel(self, self.call("_get_venv_python", path));
  });
}

// Whoever makes an environment holds the lock of its directory until it is complete. The `gate`,
// the lock of the directory above, is held just long enough to make or remove the directory and
// lock it in one step. Both functions are entered with the gate held.

void make(const Client& self, const Object& path, DirectoryLock& gate) {
  // Declared first to outlast the removal, or a waiter would take the remains as complete.
  std::optional<DirectoryLock> lock;
  Finally discard([&] {
    gate.acquire();
    remove_tree(path);
  });
  make_directories(path);
  lock.emplace(path).acquire();
  gate.release();
  populate(self, path);
  discard.dismiss();
}

// False if its maker failed and has removed it.
bool await_completion(const Object& path, DirectoryLock& gate) {
  DirectoryLock lock(path);
  gate.release();
  while (!lock.try_acquire()) termination::permitted([] { sleep_seconds(kLockPollSeconds); });
  return lock.is_at(path);
}

}  // namespace

Object create_venv(const Client& self, const Object& container_name) {
  const Object directory = paths::join(self.save_directory(), "venvs");
  Object path = paths::join(directory, concat("venv_", container_name));
  make_directories(directory);

  DirectoryLock gate(directory);
  for (gate.acquire(); paths::exists(path); gate.acquire()) {
    if (await_completion(path, gate)) return path;
  }
  make(self, path, gate);
  return path;
}

Object get_venv_python(const Client&, const Object& venv_path) {
  return paths::join(venv_path, "bin", "python");
}

std::optional<Object> failure_of(const Object& command) {
  const Object run = global("subprocess").attr("run");
  Object outcome;
  termination::permitted([&] {
    outcome = run(command, "capture_output"_a = true, "text"_a = true, "errors"_a = "replace");
  });
  if (outcome.attr("returncode").cast<int>() == 0) return std::nullopt;
  return outcome.attr("stderr");
}

}  // namespace kestro::environment
