/*
 * Builds the text forms of gates that appear in error messages, and throws when a transformer
 * meets a kind of gate it has no case for.
 */
#include "zemble/transformer/gates.hpp"

namespace zemble::detail {

// Gives head[name], with a trailing * marking an inverse.
std::string t_gate_text(std::string_view head, std::string_view name, bool inverse) {
  std::string out(head);
  out += '[';
  out += name;
  out += ']';
  if (inverse) out += '*';
  return out;
}

std::string t_qgate_text(std::string_view name, const double* parameter,
                         std::int64_t targets, std::int64_t generalized, bool inverse) {
  // A parameter turns the head into QRot and follows the name; with name H, no parameter, 1
  // target, 0 generalized and inverse set, the text is QGate[H,1,0]*.
  std::string out = parameter ? "QRot[" : "QGate[";
  out += name;
  if (parameter) {
    out += ',';
    append_num(out, *parameter);
  }
  out += ',';
  append_int(out, targets);
  out += ',';
  append_int(out, generalized);
  out += ']';
  if (inverse) out += '*';
  return out;
}

std::string t_subroutine_text(const BoxId& id, const RepeatFlag& r, bool inverse) {
  // The head passed on is empty, so a count of 2 with inverse set reads Subroutine(x2)[id]*.
  return "Subroutine(x" + int_text(r.count) + ")" +
         t_gate_text("", string_of_boxid(id), inverse);
}

// The head followed by 1 for true or 0 for false.
std::string bit_digit_text(std::string_view head, bool value) {
  return std::string(head) + (value ? '1' : '0');
}

void refuse_gate(const std::string& text) {
  throw Error(
      "transformer: no meaning for the gate " + text +
      "; give the transformer a case for every kind of gate of the circuit it runs "
      "on");
}

}  // namespace zemble::detail
