// What the builder's tests share: a consumer that records what a builder
// sends.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zemble/ascii/printer.hpp"
#include "zemble/builder/builder.hpp"

namespace zemble::testing {

// Records everything a builder sends; answers reads from a script and
// refuses them when the script is exhausted.
struct Recorder final : ReadWriteConsumer {
  std::vector<Gate> gates;
  std::vector<std::pair<BoxId, SharedSubroutine>> definitions;
  std::deque<bool> answers;
  std::vector<Wire> reads;
  std::size_t marked = 0;  // the number of gates before a call that must fail

  void mark() { marked = gates.size(); }

  void write(const Gate& g) override { gates.push_back(g); }
  bool read(Wire w) override {
    reads.push_back(w);
    if (answers.empty()) throw Error("script: no answer for wire " + std::to_string(w));
    const bool b = answers.front();
    answers.pop_front();
    return b;
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    definitions.emplace_back(id, def);
  }
  // The gates as ASCII lines, wire kinds tracked from `inputs`.
  std::string text(Arity inputs = {}) const {
    return ascii_render_gatelist(std::move(inputs), gates);
  }
};

std::string run(const std::function<void(Builder&)>& body) {
  Recorder r;
  Builder b(r);
  body(b);
  return r.text();
}

}  // namespace zemble::testing
