/*
 * Keeps the register bookkeeping behind ProgramLevels: declarations record whether each register
 * is quantum, labels become dense element numbers, and two inverse maps record which wire holds
 * which element. A register must be declared before element numbers its labels.
 */
#include "program_levels.hpp"

#include "zemble/qasm/program.hpp"

namespace zemble::depth {

bool ProgramLevels::declare(const Comment& c) {
  const auto d = register_declaration(c);
  if (!d) return false;
  // A declaration's own labels may already place wires on elements, so they are held at once.
  registers_.emplace(d->name, d->quantum);
  for (const auto& [w, name] : c.labels) {
    const int e = element(name);
    if (e >= 0) hold(w, e);
  }
  return true;
}

int ProgramLevels::element(const std::string& name) {
  const auto e = register_element(name);
  if (!e) return -1;
  const auto reg = registers_.find(std::string(e->name));
  if (reg == registers_.end()) return -1;
  // Elements are numbered in first-seen order; quantum_ grows only for a fresh name, so the index
  // stays aligned.
  const auto [it, fresh] = elements_.try_emplace(name, static_cast<int>(quantum_.size()));
  if (fresh) quantum_.push_back(reg->second);
  return it->second;
}

std::optional<Wire> ProgramLevels::wire_of(int element) const {
  auto it = wire_.find(element);
  if (it == wire_.end()) return std::nullopt;
  return it->second;
}

int ProgramLevels::release(Wire w) {
  auto it = held_.find(w);
  if (it == held_.end()) return -1;
  const int e = it->second;
  held_.erase(it);
  wire_.erase(e);
  return e;
}

void ProgramLevels::hold(Wire w, int element) {
  // The wire's previous element loses its wire entry, keeping held_ and wire_ inverse.
  if (auto it = held_.find(w); it != held_.end()) wire_.erase(it->second);
  held_[w] = element;
  wire_[element] = w;
}

}  // namespace zemble::depth
