// zemble-sim [--shots N] [--seed S] [--from ascii|qasm] [FILE]: simulates a
// circuit in the ASCII circuit format or an OpenQASM 2.0 program from FILE
// (standard input when FILE is absent or "-") with the state-vector
// simulator, and prints the probabilities of the outcomes of the measured
// bits (of the output qubits when no output is a bit), or with --shots N the
// counts of N sampled outcomes, drawn with the seed S (default 0).
//
// One line per outcome, sorted by outcome: the outcome as bits, the highest
// index first, then a blank and the probability (rounded to 12 significant
// digits, in the shortest form that reads back to that value; outcomes below
// 1e-12 are left out) or the count. OpenQASM outcomes list the classical
// registers in reverse order of declaration, separated by a blank; ASCII
// outcomes list the output bit wires, the highest wire first.
//
// Exit status: 0 on success, 1 on an error (the document cannot be read or is
// malformed, the simulation fails, the circuit needs more memory than
// allowed), 2 on a usage error.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "tool_input.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/registers.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"

namespace {

constexpr std::string_view program = "zemble-sim";
constexpr const char* usage_line =
    "usage: zemble-sim [--shots N] [--seed S] [--from ascii|qasm] [FILE]\n";
// The largest state simulated: 2^28 amplitudes take 4 GiB.
constexpr int max_qubits = 28;

void print_help() {
  std::cout
      << usage_line
      << "\n"
         "Simulates a circuit in the ASCII circuit format or an OpenQASM 2.0\n"
         "program from FILE, or from standard input when FILE is absent or \"-\",\n"
         "and prints the probability of each outcome of the measured bits (of the\n"
         "output qubits when nothing is measured), one line per outcome: the bits,\n"
         "the highest index first, a blank and the probability. OpenQASM outcomes\n"
         "list the classical registers, the last declared first, separated by a\n"
         "blank.\n"
         "\n"
         "  --shots N        print the counts of N sampled outcomes instead\n"
         "  --seed S         seed of the sampling and of measurements (default 0)\n"
         "  --from LANGUAGE  read FILE as ascii (the ASCII circuit format) or qasm\n"
         "                   (OpenQASM 2.0); by default a document whose first\n"
         "                   statement is \"OPENQASM 2.0;\" is read as qasm\n"
         "  --help           show this text\n"
         "\n"
         "At most "
      << max_qubits << " qubits alive at once (" << zemble::state_memory_text(max_qubits)
      << " of memory).\n"
         "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";
}

int usage_error(const std::string& what) {
  return zemble::tool::usage_error(program, usage_line, what);
}

int fail(std::string_view message) { return zemble::tool::fail(program, message); }

std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return n;
}

// The groups of wires an outcome lists, in the order they are written, each
// with its highest index first. The reader does not yet say which
// classical register a bit wire belongs to, so an OpenQASM program's bits
// form one group, as do the output bit wires of an ASCII document; with
// nothing measured, the output qubits form the group.
// A group entry: the wire of a register element, or nothing for an element
// that no measurement ever wrote (it reads 0). Any number may be a wire, -1
// too, so no number serves as the mark.
using Entry = std::optional<zemble::Wire>;
using Groups = std::vector<std::vector<Entry>>;

// The classical registers of a program read from OpenQASM, from the comments
// the reader keeps: "creg c[2]" declares one, and a comment without text
// labels the wire that now holds an element ("c[1]"). Each register lists
// its elements from the highest index down; registers come in reverse order
// of declaration. Nothing when the circuit declares no classical register or
// an element's last wire is not an output bit.
std::optional<Groups> register_groups(const zemble::BCircuit& circuit) {
  std::vector<std::pair<std::string, std::int64_t>> registers;
  std::map<std::string, zemble::Wire> holder;  // "c[1]" -> its current wire
  for (const zemble::Gate& g : circuit.circuit.gates) {
    const auto* c = std::get_if<zemble::Comment>(&g);
    if (!c) continue;
    if (const auto decl = zemble::register_declaration(*c)) {
      if (!decl->quantum) registers.emplace_back(decl->name, decl->size);
    } else if (c->text.empty()) {
      for (const auto& [w, label] : c->labels) holder[label] = w;
    }
  }
  if (registers.empty()) return std::nullopt;
  std::map<zemble::Wire, zemble::Wiretype> outputs(circuit.circuit.outputs.begin(),
                                                   circuit.circuit.outputs.end());
  Groups groups;
  for (auto r = registers.rbegin(); r != registers.rend(); ++r) {
    std::vector<Entry> group;
    for (std::int64_t i = r->second - 1; i >= 0; --i) {
      const auto it = holder.find(r->first + "[" + std::to_string(i) + "]");
      if (it == holder.end()) {
        group.emplace_back();
        continue;
      }
      const auto out = outputs.find(it->second);
      if (out == outputs.end() || out->second != zemble::Wiretype::Cbit) return std::nullopt;
      group.push_back(it->second);
    }
    groups.push_back(std::move(group));
  }
  for (const auto& g : groups)
    for (const Entry& w : g)
      if (w) return groups;
  return std::nullopt;  // nothing measured: the qubits are observed
}

// The groups of observed wires of an outcome, each listed the highest first:
// the classical registers of an OpenQASM program, else one group of the
// output bits (of the output qubits when no output is a bit).
Groups outcome_groups(const zemble::BCircuit& circuit) {
  if (auto groups = register_groups(circuit)) return *groups;
  std::vector<zemble::Wire> wires =
      zemble::default_observed_wires(circuit.circuit.outputs);
  return {std::vector<Entry>(wires.rbegin(), wires.rend())};
}

// The probability rounded to 12 significant digits, in the shortest form
// that reads back to the rounded value.
std::string probability_text(double p) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::scientific, 11);
  double rounded = 0;
  std::from_chars(buf, r.ptr, rounded);
  r = std::to_chars(buf, buf + sizeof buf, rounded);
  return std::string(buf, r.ptr);
}

// An outcome of the library (the observed wires, the last first) in the
// groups' order.
std::string grouped(const std::string& outcome, const std::vector<zemble::Wire>& wires,
                    const Groups& groups) {
  std::map<zemble::Wire, char> value;
  for (std::size_t k = 0; k < wires.size(); ++k)
    value[wires[k]] = outcome[wires.size() - 1 - k];
  std::string s;
  for (const auto& g : groups) {
    if (!s.empty()) s += ' ';
    for (const Entry& w : g) s += w ? value.at(*w) : '0';
  }
  return s;
}

int run(int argc, char** argv) {
  std::optional<std::uint64_t> shots;
  std::uint64_t seed = 0;
  std::optional<std::string> file;
  std::string from = "auto";
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<std::string> v;
    bool missing = false;
    // Whether arg is the option `name` with a value ("--name V" or
    // "--name=V"); the value goes to `v`.
    auto valued = [&](std::string_view name) {
      v = zemble::tool::option_value(name, argc, argv, i, missing);
      return v.has_value();
    };
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (file) return usage_error("more than one FILE given");
      file = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      print_help();
      return std::cout.flush() ? 0 : fail("cannot write standard output");
    } else if (valued("--shots")) {
      if (missing) return usage_error("--shots needs a number");
      shots = parse_count(*v);
      if (!shots || *shots == 0)
        return usage_error("--shots needs a number of shots (1 or more), not \"" + *v +
                           "\"");
    } else if (valued("--seed")) {
      if (missing) return usage_error("--seed needs a number");
      const auto s = parse_count(*v);
      if (!s)
        return usage_error("--seed needs a number (0 to 2^64-1), not \"" + *v + "\"");
      seed = *s;
    } else if (valued("--from")) {
      if (missing) return usage_error("--from needs ascii or qasm");
      from = *v;
      if (!zemble::tool::known_language(from))
        return usage_error("unknown input language \"" + from + "\" (ascii or qasm)");
    } else {
      return usage_error("unknown option " + arg);
    }
  }

  const std::string path = file.value_or("-");
  zemble::tool::Input input = zemble::tool::read_all(path);
  if (!input.error.empty()) return fail(input.error);
  const std::string name = zemble::tool::input_name(path);

  zemble::BCircuit circuit;
  try {
    circuit =
        zemble::tool::reads_as_qasm(from, input.text)
            ? zemble::read_qasm(input.text, name)
            : zemble::read_ascii_document(input.text, zemble::errmsg_prefix(name + ":"))
                  .circuit;
  } catch (const zemble::Error& e) {
    return fail(e.what());
  }
  std::string().swap(input.text);

  // Refused before any state is allocated.
  const std::int64_t needed = zemble::peak_qubits(circuit);
  if (needed > max_qubits)
    return fail("the circuit has " + std::to_string(needed) +
                " qubits alive at once, whose state needs " +
                zemble::state_memory_text(static_cast<int>(needed)) +
                " of memory; at most " + std::to_string(max_qubits) + " qubits (" +
                zemble::state_memory_text(max_qubits) + ") are simulated");

  const auto groups = outcome_groups(circuit);
  std::vector<zemble::Wire> wires;
  for (const auto& g : groups)
    for (const Entry& w : g)
      if (w) wires.push_back(*w);
  zemble::SimulationOptions options;
  options.seed = seed;
  options.max_qubits = max_qubits;
  const zemble::Simulation sim = zemble::simulate_bcircuit(std::move(circuit));
  std::map<std::string, std::string> lines;
  if (shots) {
    const zemble::Counts c = zemble::sample(sim, *shots, wires, options);
    for (const auto& [o, n] : c.counts)
      lines[grouped(o, c.wires, groups)] = std::to_string(n);
  } else {
    const zemble::Probabilities p = zemble::marginal_probabilities(sim, wires, options);
    double total = 0;
    for (const auto& [o, q] : p.outcomes) {
      total += q;
      if (q >= 1e-12) lines[grouped(o, p.wires, groups)] = probability_text(q);
    }
    // Unitary gates keep the total at 1; a state whose numbers overflowed
    // (a phase of 1e308 turns), does not: no table is better than a wrong one.
    if (!(std::abs(total - 1) <= 1e-6))
      return fail("the simulated state is not normalised (its probabilities add up to " +
                  (std::isfinite(total) ? probability_text(total) : "no number") +
                  "), so no outcome is printed");
  }
  for (const auto& [o, v] : lines) std::cout << o << ' ' << v << '\n';
  if (!std::cout.flush()) return fail("cannot write standard output");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return zemble::tool::run_main(program, run, argc, argv);
}
