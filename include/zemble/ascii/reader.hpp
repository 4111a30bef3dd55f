/// @file
/// Reading the ASCII circuit format back: a whole document (the main circuit
/// and its subroutine sections) becomes a BCircuit again, so that circuits
/// kept in files, diffed or produced by other tools can be printed in any
/// format.
///
/// The reader accepts every line the ASCII printer writes and gives back the
/// circuit it was written from, with these exceptions, which the format does
/// not carry:
///   - An empty line inside a gate list is a QGate named "trace" without wires
///     or controls: the printer writes such a gate as an empty line, so the
///     wires it had cannot be recovered.
///   - A QGate that is its own inverse (self_inverse) carries no "*" when
///     inverted, so it reads back as not inverted.
///   - The main circuit's "Inputs:" and "Outputs:" lines fill arities, which
///     keep no order: wires listed out of ascending order print back in
///     ascending order. A subroutine section keeps the order of its lists.
///   - Of a subroutine's typing fields only the input shape is known (the
///     shape of its BoxId); its input type, output type and output shape are
///     empty.
///   - The wire count of each circuit is one more than the largest wire number
///     that its lines mention, or 0 when they mention none (or only negative
///     wires).
///   - The arities and the controllability of a Subroutine call come from the
///     called subroutine's section: the call's input and output wires are
///     matched by position with the wires of the section's "Inputs:" and
///     "Outputs:" lines, whose kinds they take.
///
/// Beyond what the printer writes, the reader also accepts:
///   - lines beginning with "#" anywhere, as comments, so that the transcript
///     of a dynamic run (with its "# Value of wire ..." lines) reads back;
///   - empty lines between sections, and a document without its final empty
///     line or without a line end on its last line;
///   - inside quoted text, characters above code 127 written as themselves,
///     and a numeric escape of any Unicode scalar value;
///   - a wire list of a call or a control list written empty ("with
///     controls=[]").
///
/// Every control mark is checked: the reader tracks the kind of every wire
/// along each gate list (starting from the circuit's inputs, update_wiretype)
/// and a control marked "c" on a wire that is not a bit wire at that point, or
/// a bit wire's control without "c", is an error. The wires themselves are
/// checked as validate checks them (validate.hpp): a gate on a wire that was
/// never created or has ended, a quantum gate on a bit wire, an
/// initialisation of a live wire, a wire acted on twice by one gate, a control
/// on a wire the gate acts on, and an "Outputs:" line that lists a wire that
/// is not alive or has another kind are errors at their line.
///
/// A carriage return before a line end, and blanks and tabs at the end of a
/// line, are ignored (files edited on other systems).
///
/// Errors are zemble::Error with the message errmsg("LINE: expected WHAT,
/// found WHAT"), LINE counting from 1; a program puts the file name in front
/// through errmsg. A document that is not valid UTF-8 is rejected at the line
/// of its first invalid byte before anything else is looked at. A wire number
/// must lie below 2^63 - 1, so that the wire count stays a 64-bit integer.
///
/// The streamed reader (stream_reader.hpp) reads the same documents with the
/// same errors while holding one gate of the main circuit at a time.
///
/// Reading takes time linear in the document (plus logarithmic factors of the
/// ordered maps of arities and the namespace), uses no recursion, and memory
/// proportional to the document.
#pragma once

#include <string_view>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

/// A document read back: the boxed circuit, and the subroutines in the order
/// in which their sections appear in the document.
struct AsciiDocument {
  BCircuit circuit;                  ///< the main circuit and its subroutines
  std::vector<BoxId> section_order;  ///< the subroutines in the order of their sections
};

/// Reads a whole ASCII document. Raises Error as described above.
AsciiDocument read_ascii_document(std::string_view text,
                                  const ErrMsgFn& errmsg = errmsg_identity());

/// The boxed circuit of a whole ASCII document.
BCircuit bcircuit_of_ascii(std::string_view text,
                           const ErrMsgFn& errmsg = errmsg_identity());

}  // namespace zemble
