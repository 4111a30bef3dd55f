// The summary written as text and as JSON.
#include <algorithm>
#include <cstdio>

#include "zemble/core/output.hpp"
#include "zemble/core/text.hpp"
#include "zemble/printing/summary.hpp"

namespace zemble {

namespace {

// The numbers after the families, with their labels in the text and their
// keys in JSON.
struct Line {
  const char* label;
  const char* key;
  // Points into the CircuitSummary given to lines(), so a Line must not outlive that summary.
  const mpz_class* value;
};

std::vector<Line> lines(const CircuitSummary& s) {
  std::vector<Line> out = {
      {"Total gates", "total_gates", &s.total_gates},
      {"T-count", "t_count", &s.t_count},
      {"Clifford gates", "clifford", &s.clifford},
      {"Non-Clifford gates", "non_clifford", &s.non_clifford},
      {"Outside Clifford+T", "outside_clifford_t", &s.outside_clifford_t},
      {"One-qubit gates", "one_qubit", &s.one_qubit},
      {"Two-qubit gates", "two_qubit", &s.two_qubit},
      {"Multi-qubit gates", "multi_qubit", &s.multi_qubit},
      {"Measurements", "measurements", &s.measurements},
  };
  // A program reports qubits and re-prepared wires; otherwise the same qubits count appears as
  // wires alive at once under the JSON key "wires", so which keys appear depends on s.program.
  if (s.program) {
    out.push_back({"Qubits", "qubits", &s.qubits});
    out.push_back({"Re-prepared wires", "reprepared_wires", &s.reprepared_wires});
  } else {
    out.push_back({"Wires alive at once", "wires", &s.qubits});
  }
  out.push_back({"Depth", "depth", &s.depth});
  out.push_back({"T-depth", "t_depth", &s.t_depth});
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : utf8_sanitize(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A count as a JSON number while every reader holds it exactly, else as a
// string of its digits.
std::string json_count(const mpz_class& n) {
  // Every integer up to 2^53 - 1 fits exactly in a double, so 9007199254740991 stays a number
  // while 2^53 is written as the string "9007199254740992".
  static const mpz_class largest = (mpz_class(1) << 53) - 1;
  const std::string digits = int_text(n);
  return abs(n) <= largest ? digits : "\"" + digits + "\"";
}

}  // namespace

std::string summary_text(const CircuitSummary& s) {
  // The count column is at least five wide and grows to the longest count: counts 7 and 123456
  // give width 6, so 7 gets five spaces before it.
  std::size_t width = 5;
  for (const GateFamilyCount& f : s.families)
    width = std::max(width, int_text(f.count).size());
  std::string out = "Gates by family:\n";
  for (const GateFamilyCount& f : s.families) {
    const std::string digits = int_text(f.count);
    out.append(width - std::min(width, digits.size()), ' ');
    out += digits + "  " + utf8_sanitize(f.family) + "\n";
  }
  for (const Line& l : lines(s))
    out += std::string(l.label) + ": " + int_text(*l.value) + "\n";
  return out;
}

std::string summary_json(const CircuitSummary& s) {
  std::string out = "{\"gates\": {";
  // Families keep the order of s.families, and the comma goes before every one but the first.
  for (std::size_t i = 0; i < s.families.size(); ++i)
    out += (i ? ", " : "") + json_string(s.families[i].family) + ": " +
           json_count(s.families[i].count);
  out += "}";
  for (const Line& l : lines(s))
    out += ", \"" + std::string(l.key) + "\": " + json_count(*l.value);
  out += std::string(", \"openqasm\": ") + (s.program ? "true" : "false") + "}\n";
  return out;
}

void print_summary_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit, bool json,
                             std::ostream& out) {
  const CircuitSummary s = summary_dbcircuit(e, circuit);
  // The whole text is built before anything is written, so a failing summary_dbcircuit leaves the
  // stream untouched.
  write_output(out, json ? summary_json(s) : summary_text(s), "summary");
}

}  // namespace zemble
