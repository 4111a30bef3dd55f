/*
 * Holds one process-wide interrupt hook that poll_interrupt calls whenever a hook is set.
 */
#include "zemble/core/interrupt.hpp"

#include <atomic>

namespace zemble {

namespace {
std::atomic<InterruptHook> installed{nullptr};
}  // namespace

void set_interrupt_hook(InterruptHook hook) noexcept {
  // Relaxed ordering publishes only the hook pointer itself, not any other memory.
  installed.store(hook, std::memory_order_relaxed);
}

void poll_interrupt() {
  if (const InterruptHook hook = installed.load(std::memory_order_relaxed)) hook();
}

}  // namespace zemble
