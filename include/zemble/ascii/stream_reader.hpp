/// @file
/// Reading an ASCII document as a stream (DBCircuit), for consumers that need
/// not hold the main circuit: gate counts, depth, drawings, and every format
/// that is written gate by gate. It accepts the documents that the reader
/// (reader.hpp) accepts, with the same errors.
#pragma once

#include <string_view>

#include "zemble/ascii/reader.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble {

/// A whole ASCII document as a stream, for consumers that need not hold the
/// main circuit (gate counts, depth, drawings): the document is checked first,
/// with the errors of read_ascii_document, raised before the stream starts;
/// then the stream defines every subroutine in the order of the document's
/// sections and writes the main circuit's gates as it parses them again. Only
/// the sections and one gate of the main circuit are held at a time. `text`
/// must outlive the stream.
DBCircuit<Unit> ascii_dbcircuit(std::string_view text,
                                const ErrMsgFn& errmsg = errmsg_identity());

/// A stream that replays a document: it defines every subroutine in the order
/// of the document's sections, then writes the main circuit's gates, and ends
/// with the main circuit's output arity and wire count.
DBCircuit<Unit> dbcircuit_of_ascii_document(AsciiDocument document);

}  // namespace zemble
