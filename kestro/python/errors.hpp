// raise, except and finally, for C++.
#pragma once

#include <exception>

#include "kestro/python/text.hpp"

namespace kestro {

// Raises `type` with the concatenated parts as its message.
template <class... Parts>
[[noreturn]] void fail(py::handle type, const Parts&... parts) {
  PyErr_SetObject(type.ptr(), concat(parts...).ptr());
  throw py::error_already_set();
}

// Runs `body`. If that raises an exception of `family`, gives what `handler(exception)` gives.
// A bare `throw;` in the handler raises it again.
template <class Body, class Handler>
auto catching(py::handle family, Body&& body, Handler&& handler) -> decltype(body()) {
  try {
    return body();
  } catch (const py::error_already_set& error) {
    if (!error.matches(family)) throw;
    return handler(Object(error.value()));
  }
}

template <class Body>
void ignoring(py::handle family, Body&& body) {
  catching(family, [&] { body(); }, [](const Object&) {});
}

// Where failures become values. Whatever is no Exception passes through: KeyboardInterrupt,
// SystemExit, asyncio.CancelledError and the like.
template <class Body, class Handler>
auto boundary(Body&& body, Handler&& handler) {
  return catching(PyExc_Exception, body, handler);
}

// Runs a clean-up step when its scope ends. An error of that step propagates, unless another one
// is already on its way.
template <class Step>
class [[nodiscard]] Finally {
 public:
  explicit Finally(Step step) : step_(std::move(step)) {}
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

  ~Finally() noexcept(false) {
    try {
      if (armed_) step_();
    } catch (const std::exception&) {
      if (std::uncaught_exceptions() == errors_in_flight_) throw;
    }
  }

  void dismiss() { armed_ = false; }

 private:
  Step step_;
  int errors_in_flight_ = std::uncaught_exceptions();
  bool armed_ = true;
};

Object type_name(const Object& value);

// An exception's text or, if it has none to give, the name of its class. Never empty.
Object error_text(const Object& exception);

// Call from a catch block: makes whatever was caught the interpreter's pending error.
void hand_error_to_python() noexcept;

}  // namespace kestro
