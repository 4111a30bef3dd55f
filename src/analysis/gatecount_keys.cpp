// Raw keys of gate counting (see gatecount_keys.hpp).
#include "gatecount_keys.hpp"

#include <bit>
#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace zemble::gatecount_keys {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

namespace {

// A key drawn once per process, folded into every hash: where keys land in
// the tables cannot be foreseen from the program, so a program cannot be
// crafted (say, with rotation angles chosen to share the low bits of their
// hashes) to crowd many keys onto few slots and make counting quadratic.
std::uint64_t draw_hash_key() {
  try {
    std::random_device device;
    return std::uint64_t{device()} << 32 ^ device();
  } catch (const std::exception&) {
    // No source of randomness: the clock and the place of this code, which
    // differ from run to run.
    return static_cast<std::uint64_t>(
               std::chrono::steady_clock::now().time_since_epoch().count()) ^
           reinterpret_cast<std::uintptr_t>(&draw_hash_key);
  }
}

}  // namespace

std::uint64_t finish_hash(std::uint64_t h) {
  // Drawn on first use, so that tables filled while the program starts up
  // hash with the same key as later ones.
  static const std::uint64_t hash_key = draw_hash_key();
  h ^= hash_key;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

std::uint64_t hash_name(std::string_view name) {
  std::uint64_t h = name.size();
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = mix(h, w);
  }
  if (i < name.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + i, name.size() - i);
    h = mix(h, w);
  }
  return h;
}

std::uint64_t hash_controls(ControlCounts c) {
  return static_cast<std::uint64_t>(c.first) << 32 ^ static_cast<std::uint64_t>(c.second);
}

std::uint64_t RawTally::ShapeHash::operator()(const Shape& s) const {
  std::uint64_t h = hash_name(s.name.str());
  h = mix(h, static_cast<std::uint64_t>(s.wires) << 32 ^
                 static_cast<std::uint64_t>(s.generalized));
  h = mix(h, hash_controls(s.controls));
  return finish_hash(
      mix(h, s.kind | (std::uint64_t{s.flag} << 8) | (std::uint64_t{s.no_control} << 9)));
}

std::uint64_t RawTally::KeyHash::operator()(const Key& k) const {
  return finish_hash(mix(k.parameter, k.shape));
}

void RawTally::add(const Gate& gate) {
  if (std::holds_alternative<Comment>(gate)) return;
  Shape shape;
  Key key;
  bool parametric = false;
  shape.kind = static_cast<std::uint8_t>(gate.index());
  std::visit(
      [&](const auto& g) {
        if constexpr (requires { g.name; }) shape.name = g.name;
        if constexpr (requires { g.inverse; }) shape.flag = g.inverse;
        if constexpr (requires { g.value; }) shape.flag = g.value;
        if constexpr (requires { g.parameter; }) {
          key.parameter = std::bit_cast<std::uint64_t>(g.parameter);
          parametric = true;
        }
        if constexpr (requires { g.t; }) {
          key.parameter = std::bit_cast<std::uint64_t>(g.t);
          parametric = true;
        }
        if constexpr (requires { g.targets; }) {
          shape.wires = static_cast<std::int64_t>(g.targets.size());
          shape.generalized = static_cast<std::int64_t>(g.generalized_controls.size());
        }
        if constexpr (requires { g.inputs; })
          shape.wires = static_cast<std::int64_t>(g.inputs.size());
        if constexpr (requires { g.controls; }) shape.controls = controltype(g.controls);
        if constexpr (requires { g.no_control; }) shape.no_control = g.no_control;
      },
      gate);
  auto& entry = shapes_.at(shape);
  if (!parametric) {
    ++entry.second;
    return;
  }
  key.shape = static_cast<std::uint32_t>(&entry - shapes_.entries().data());
  ++keys_.at(key).second;
}

Gate RawTally::gate_of(const Key& key) const {
  const Shape& k = shapes_.entries()[key.shape].first;
  Gate gate = [&]<std::size_t... I>(std::index_sequence<I...>) {
    Gate g;
    ((I == k.kind ? (void)g.emplace<I>() : (void)0), ...);
    return g;
  }(std::make_index_sequence<std::variant_size_v<Gate> - 1>{});  // not a call
  std::visit(
      [&](auto& g) {
        if constexpr (requires { g.name; }) g.name = k.name;
        if constexpr (requires { g.inverse; }) g.inverse = k.flag;
        if constexpr (requires { g.value; }) g.value = k.flag;
        if constexpr (requires { g.parameter; })
          g.parameter = std::bit_cast<double>(key.parameter);
        if constexpr (requires { g.t; }) g.t = std::bit_cast<double>(key.parameter);
        if constexpr (requires { g.targets; }) {
          for (Wire w = 0; w < k.wires; ++w) g.targets.push_back(w);
          for (Wire w = 0; w < k.generalized; ++w) g.generalized_controls.push_back(w);
        }
        if constexpr (requires { g.inputs; })
          for (Wire w = 0; w < k.wires; ++w) g.inputs.push_back(w);
        if constexpr (requires { g.controls; }) {
          for (std::int64_t i = 0; i < k.controls.first; ++i) g.controls.push_back({0, true});
          for (std::int64_t i = 0; i < k.controls.second; ++i)
            g.controls.push_back({0, false});
        }
        if constexpr (requires { g.no_control; }) g.no_control = k.no_control;
      },
      gate);
  return gate;
}

}  // namespace zemble::gatecount_keys
