// Lets a process exit cleanly while its daemon threads are inside this module.
//
// Once the interpreter is shutting down, CPython 3.12 ends any other thread that asks for the
// interpreter lock with pthread_exit(). That unwinds the stack, and our destructors would release
// Python objects without the lock and crash. Newer interpreters park such a thread for good, and so
// do we. The unwinder consults a frame's personality routine before it runs anything in that frame,
// and the linker's --wrap option makes the function below the routine of every frame of ours.

#include <unistd.h>
#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __real___gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class,
                                                _Unwind_Exception*, _Unwind_Context*);

[[gnu::used]] _Unwind_Reason_Code __wrap___gxx_personality_v0(int version, _Unwind_Action actions,
                                                              _Unwind_Exception_Class kind,
                                                              _Unwind_Exception* exception,
                                                              _Unwind_Context* context) {
  while (actions & _UA_FORCE_UNWIND) pause();
  return __real___gxx_personality_v0(version, actions, kind, exception, context);
}
}
