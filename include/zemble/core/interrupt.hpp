// Stopping long work from outside. Long loops (reading, walking the call
// graph, simulating, writing) poll a hook from time to time; a host that
// wants to stop them installs a hook that throws. The Python module installs
// one that raises KeyboardInterrupt after Ctrl-C. Without a hook a poll does
// nothing.
//
//   set_interrupt_hook(&hook);   installed once, before the work starts
//   poll_interrupt();            calls the hook, which may throw
//   InterruptPoller p; p.step(); polls once every few thousand steps
#pragma once

#include <cstdint>

namespace zemble {

/// A function that stops the work it is called from by throwing, and
/// returns when the work may go on.
using InterruptHook = void (*)();

/// Installs the hook that every poll calls; nullptr removes it.
void set_interrupt_hook(InterruptHook hook) noexcept;

/// Calls the installed hook, if any.
void poll_interrupt();

/// Polls once every `period` steps, cheap enough for the inner loop of
/// a reader or a simulator.
class InterruptPoller {
 public:
  void step() {
    if (++count_ == period) {
      count_ = 0;
      poll_interrupt();
    }
  }

 private:
  static constexpr std::uint32_t period = 4096;
  std::uint32_t count_ = 0;
};

}  // namespace zemble
