// zemble-sim [--shots N] [--seed S] [--from ascii|qasm|qasm3] [FILE]: simulates a
// circuit in the ASCII circuit format or an OpenQASM 2.0 or 3 program from FILE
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
#include <algorithm>
#include <charconv>
#include <cstddef>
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
#include "zemble/qasm/program.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"

namespace {

constexpr std::string_view program = "zemble-sim";
constexpr const char* usage_line =
    "usage: zemble-sim [--shots N] [--seed S] [--from ascii|qasm|qasm3] [FILE]\n";
// The largest state simulated: 2^28 amplitudes take 4 GiB.
constexpr int max_qubits = 28;

void print_help() {
  std::cout
      << usage_line
      << "\n"
         "Simulates a circuit in the ASCII circuit format or an OpenQASM 2.0 or 3\n"
         "program from FILE, or from standard input when FILE is absent or \"-\",\n"
         "and prints the probability of each outcome of the measured bits (of the\n"
         "output qubits when nothing is measured), one line per outcome: the bits,\n"
         "the highest index first, a blank and the probability. OpenQASM outcomes\n"
         "list the classical registers, the last declared first, separated by a\n"
         "blank.\n"
         "\n"
         "  --shots N        print the counts of N sampled outcomes instead\n"
         "  --seed S         seed of the sampling and of measurements (default 0)\n"
         "  --from LANGUAGE  read FILE as ascii (the ASCII circuit format), qasm\n"
         "                   (OpenQASM, of the version its first line names) or\n"
         "                   qasm3 (OpenQASM 3, for a program without that line);\n"
         "                   by default a document whose first statement is an\n"
         "                   OPENQASM line is read as that version of OpenQASM\n"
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
// A group entry for a register element that no measurement ever wrote: it
// reads 0.
constexpr zemble::Wire never_written = -1;
// The place of the blank between two groups in an outcome's layout.
constexpr std::ptrdiff_t blank = -2;

// The classical registers of a program read from OpenQASM, each listing
// its elements from the highest index down; registers come in reverse order
// of declaration. Nothing when the circuit declares no classical register,
// nothing was measured, or an element's last wire is not an output bit.
std::optional<std::vector<std::vector<zemble::Wire>>> register_groups(
    const zemble::BCircuit& circuit) {
  const auto registers = zemble::classical_registers(circuit.circuit);
  if (registers.empty()) return std::nullopt;
  std::map<zemble::Wire, zemble::Wiretype> outputs(circuit.circuit.outputs.begin(),
                                                   circuit.circuit.outputs.end());
  std::vector<std::vector<zemble::Wire>> groups;
  bool written = false;
  for (auto r = registers.rbegin(); r != registers.rend(); ++r) {
    std::vector<zemble::Wire> group;
    for (auto bit = r->bits.rbegin(); bit != r->bits.rend(); ++bit) {
      if (!*bit) {
        group.push_back(never_written);
        continue;
      }
      const auto out = outputs.find(**bit);
      if (out == outputs.end() || out->second != zemble::Wiretype::Cbit)
        return std::nullopt;
      group.push_back(**bit);
      written = true;
    }
    groups.push_back(std::move(group));
  }
  if (!written) return std::nullopt;  // nothing measured: the qubits are observed
  return groups;
}

// The groups of observed wires of an outcome, each listed the highest first:
// the classical registers of an OpenQASM program, else one group of the
// output bits (of the output qubits when no output is a bit).
std::vector<std::vector<zemble::Wire>> outcome_groups(const zemble::BCircuit& circuit) {
  if (auto groups = register_groups(circuit)) return *groups;
  std::vector<zemble::Wire> wires =
      zemble::default_observed_wires(circuit.circuit.outputs);
  return {std::vector<zemble::Wire>(wires.rbegin(), wires.rend())};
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

// Where each character of an outcome in the groups' order comes from: the
// index in an outcome of the library (the observed `wires`, the last first),
// or -1 for a register element never written (it reads 0). A blank separates
// the groups.
std::vector<std::ptrdiff_t> outcome_layout(
    const std::vector<zemble::Wire>& wires,
    const std::vector<std::vector<zemble::Wire>>& groups) {
  std::map<zemble::Wire, std::ptrdiff_t> index;
  for (std::size_t k = 0; k < wires.size(); ++k)
    index[wires[k]] = static_cast<std::ptrdiff_t>(wires.size() - 1 - k);
  std::vector<std::ptrdiff_t> layout;
  for (const auto& g : groups) {
    if (!layout.empty()) layout.push_back(blank);
    for (zemble::Wire w : g) layout.push_back(w == never_written ? -1 : index.at(w));
  }
  return layout;
}

// An outcome of the library in the groups' order.
std::string grouped(const std::string& outcome,
                    const std::vector<std::ptrdiff_t>& layout) {
  std::string s(layout.size(), ' ');
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] == -1)
      s[i] = '0';
    else if (layout[i] != blank)
      s[i] = outcome[static_cast<std::size_t>(layout[i])];
  }
  return s;
}

// Prints the lines sorted by outcome (the library's order, unless the
// groups reorder the bits).
bool print_sorted(std::vector<std::pair<std::string, std::string>> lines) {
  if (!std::is_sorted(lines.begin(), lines.end())) std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& [o, v] : lines) {
    text += o;
    text += ' ';
    text += v;
    text += '\n';
    if (text.size() > (1 << 16)) {
      std::cout << text;
      text.clear();
    }
  }
  std::cout << text;
  return static_cast<bool>(std::cout.flush());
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
      if (missing) return usage_error("--from needs ascii, qasm or qasm3");
      from = *v;
      if (!zemble::tool::known_language(from))
        return usage_error("unknown input language \"" + from + "\" (ascii, qasm or qasm3)");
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
    if (zemble::tool::reads_as_qasm3(from, input.text)) {
      circuit = zemble::read_qasm3(input.text, name);
    } else if (zemble::tool::reads_as_qasm(from, input.text)) {
      circuit = zemble::read_qasm(input.text, name);
    } else {
      circuit =
          zemble::read_ascii_document(input.text, zemble::errmsg_prefix(name + ":")).circuit;
    }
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
    for (zemble::Wire w : g)
      if (w != never_written) wires.push_back(w);
  zemble::SimulationOptions options;
  options.seed = seed;
  options.max_qubits = max_qubits;
  const zemble::Simulation sim = zemble::simulate_bcircuit(std::move(circuit));
  std::vector<std::pair<std::string, std::string>> lines;
  if (shots) {
    const zemble::Counts c = zemble::sample(sim, *shots, wires, options);
    const auto layout = outcome_layout(c.wires, groups);
    lines.reserve(c.counts.size());
    for (const auto& [o, n] : c.counts)
      lines.emplace_back(grouped(o, layout), std::to_string(n));
  } else {
    const zemble::Probabilities p = zemble::marginal_probabilities(sim, wires, options);
    const auto layout = outcome_layout(p.wires, groups);
    lines.reserve(p.outcomes.size());
    for (const auto& [o, q] : p.outcomes)
      if (q >= 1e-12) lines.emplace_back(grouped(o, layout), probability_text(q));
  }
  if (!print_sorted(std::move(lines))) return fail("cannot write standard output");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return zemble::tool::run_main(program, run, argc, argv);
}
