// The walk over the subroutine call graph: an explicit stack of the bodies
// being walked (never recursion, so nesting depth costs memory, not the
// machine stack), and the one message for a subroutine that reaches itself.
//
//   CallStack<Frame> stack;                 frames of bodies, innermost last
//   stack.push(&id, frame) / pop() / top()  id: the subroutine (nullptr: main)
//   stack.active(id)                        is a body of `id` on the stack?
//   stack.cycle_text(id)                    "subroutine calls itself: ..."
//   walk_calls(stack, step, done)           runs the walk to its end
//
// A walk pushes its first frame, then walk_calls calls step(top) until the
// stack is empty: step walks the frame on and returns true when it pushed a
// callee to walk first (the frame resumes where it stopped once the callee
// is done), false when the frame is done; done(frame) then takes its result
// and the frame is popped. By default done does nothing.
//
// Subroutines are told apart by the address of their BoxId in the namespace
// that defines them (a walk reads one namespace), and named by value.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/interrupt.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

// "subroutine calls itself: f, shape s -> g, shape s -> f, shape s": the
// subroutines of the stack from the first that is `callee` on, then `callee`.
// `id_of(frame)` gives a frame's BoxId, or nullptr for the main circuit.
template <class Frames, class IdOf>
std::string subroutine_cycle_text(const Frames& stack, const BoxId& callee,
                                  IdOf&& id_of) {
  std::string path;
  bool on = false;
  for (const auto& f : stack) {
    const BoxId* id = id_of(f);
    on = on || (id && *id == callee);
    if (on) path += string_of_boxid(*id) + " -> ";
  }
  return "subroutine calls itself: " + path + string_of_boxid(callee);
}

template <class Frame>
class CallStack {
 public:
  // Pushes the frame of a body of subroutine `id` (nullptr for the main
  // circuit); references to earlier frames no longer hold.
  Frame& push(const BoxId* id, Frame frame) {
    entries_.push_back({id, std::move(frame)});
    if (id) active_.insert(id);
    return entries_.back().frame;
  }
  void pop() {
    if (const BoxId* id = entries_.back().id) active_.erase(id);
    entries_.pop_back();
  }
  Frame& top() { return entries_.back().frame; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // Whether a body of the subroutine is on the stack: calling it again
  // would never end.
  bool active(const BoxId& id) const { return active_.count(&id) != 0; }
  // The message for a call of `callee` while a body of it is on the stack.
  std::string cycle_text(const BoxId& callee) const {
    return subroutine_cycle_text(entries_, callee, [](const Entry& e) { return e.id; });
  }

 private:
  struct Entry {
    const BoxId* id;
    Frame frame;
  };
  std::vector<Entry> entries_;
  std::unordered_set<const BoxId*> active_;
};

template <class Frame, class Step, class Done>
void walk_calls(CallStack<Frame>& stack, Step&& step, Done&& done) {
  InterruptPoller poll;
  while (!stack.empty()) {
    poll.step();
    if (step(stack.top())) continue;
    done(stack.top());
    stack.pop();
  }
}

template <class Frame, class Step>
void walk_calls(CallStack<Frame>& stack, Step&& step) {
  walk_calls(stack, std::forward<Step>(step), [](Frame&) {});
}

}  // namespace zemble
