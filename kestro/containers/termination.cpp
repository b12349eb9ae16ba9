#include "kestro/containers/termination.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestro/python/define.hpp"
#include "kestro/python/imports.hpp"

namespace kestro::termination {
namespace {

// Process-wide, like the signal, and guarded by the interpreter lock.
bool requested = false;
int deferrals = 0;

bool has_children() {
  siginfo_t ignored;
  return waitid(P_ALL, 0, &ignored, WEXITED | WNOHANG | WNOWAIT) == 0;
}

bool is_our_child(const std::filesystem::path& process) {
  const std::string our_line = std::string("PPid:\t").append(std::to_string(getpid()));
  std::ifstream status(process / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("PPid:")) return line == our_line;
  }
  return false;
}

// Whether there was one to kill.
bool kill_children() {
  bool killed = false;
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    const pid_t pid = std::atoi(process.path().filename().c_str());
    if (pid <= 0 || !is_our_child(process) || kill(pid, SIGKILL) != 0) continue;
    waitpid(pid, nullptr, 0);
    killed = true;
  }
  return killed;
}

// As a subreaper we inherit the children of each child that dies, so the loop reaches them all.
// A process group would be simpler, but the terminal's Ctrl-C would no longer reach it.
void kill_descendants() {
  while (has_children() && kill_children()) continue;
}

Object set_sigterm_handler(const Object& handler) {
  return import_module("signal").call("signal", SIGTERM, handler);
}

void exit_if_requested() {
  if (!requested) return;
  PyErr_SetObject(PyExc_SystemExit, py::int_(128 + SIGTERM).ptr());
  throw py::error_already_set();
}

void terminate(const Object& /*signal*/, const Object& /*frame*/) {
  requested = true;
  kill_descendants();
  if (deferrals == 0) exit_if_requested();
}

bool on_main_thread() {
  const Object threading = global("threading");
  return threading.call("current_thread").is(threading.call("main_thread"));
}

}  // namespace

void handled(const std::function<void()>& work) {
  if (!on_main_thread()) return work();  // No other may handle signals.
  // From the start, or what a container leaves in the background would be out of reach, and would
  // keep us waiting for the end of its output.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const Finally stop_adopting([] { prctl(PR_SET_CHILD_SUBREAPER, 0); });
  const Object previous = set_sigterm_handler(
      local_function("_run_container_worker", "terminate(signal, frame)", terminate));
  const Finally restore(
      [&] { set_sigterm_handler(previous.if_none(import_from("signal", "SIG_DFL"))); });
  permitted(work);
}

void deferred(const std::function<void()>& work) {
  ++deferrals;
  const Finally resume([] { --deferrals; });
  work();
}

void permitted(const std::function<void()>& wait) {
  exit_if_requested();
  // The failure of a child that we have killed is not worth reporting.
  boundary(wait, [](const Object&) {
    exit_if_requested();
    throw;
  });
  exit_if_requested();
}

}  // namespace kestro::termination
