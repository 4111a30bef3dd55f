// The entry points of the OpenQASM 3 reader.
#include "reader3.hpp"
#include "zemble/qasm/reader3.hpp"

namespace zemble {

BCircuit read_qasm3(std::string_view text, const std::string& file,
                    const QasmIncludeReader& includes) {
  // The text is checked as UTF-8 before the reader sees it.
  qasm::check_utf8(text, file);
  return qasm3::Reader3(text, file, includes).run();
}

// Returns the number after a leading OPENQASM word, or 0 when the text starts otherwise or cannot
// be lexed.
int qasm_version_of(std::string_view text) {
  try {
    qasm::Lexer lex("", text);
    if (lex.peek().kind != qasm::Tok::Ident || lex.peek().text != "OPENQASM") return 0;
    lex.skip();
    const qasm::Token& v = lex.peek();
    if (v.kind != qasm::Tok::Number) return 0;
    // The cast truncates, so "OPENQASM 3.0" gives 3.
    return static_cast<int>(v.value);
  } catch (const Error&) {
    return 0;
  }
}

}  // namespace zemble
