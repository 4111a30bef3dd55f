// The Python module zemble.
#include <pybind11/pybind11.h>

#include "module.hpp"
#include "zemble/core/interrupt.hpp"

namespace {

// Long calls poll this hook: a signal handler that raised (KeyboardInterrupt
// after Ctrl-C) stops them with its exception. Handlers run only on the
// thread that holds the interpreter.
void check_python_signals() {
  if (PyGILState_Check() && PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

}  // namespace

PYBIND11_MODULE(zemble, m) {
  namespace py = pybind11;
  m.doc() =
      "Quantum circuits: read them from ASCII or OpenQASM, build them from Python "
      "functions, count their gates exactly, measure their depth, draw them, "
      "simulate them.";
  // Every error of the library arrives as zemble.Error with its message.
  py::register_exception<zemble::Error>(m, "Error", PyExc_Exception);
  zemble::set_interrupt_hook(&check_python_signals);
  zemble::python::init_build(m);
  zemble::python::init_circuit(m);
}
