/// @file
/// The everyday API of zemble in one include: the circuit records, the
/// builder, the printing entry points (text, gate counts and drawings), the
/// ASCII circuit format and OpenQASM in and out, the simulation entry points
/// and wire labels.
///
///     #include <zemble/zemble.hpp>
///
///     std::pair<Qubit, Qubit> bell(Builder& b, std::pair<Qubit, Qubit> q) {
///       b.hadamard(q.first);
///       b.qnot_at(q.second, q.first);
///       return q;
///     }
///     print_unary(ASCII{}, bell, std::pair{qubit, qubit});
///
/// The extension points are included by name, each from its own header:
/// - the terminal diagram: <zemble/terminal/diagram.hpp>;
/// - transformers and their gates: <zemble/transformer/transform.hpp>,
///   <zemble/transformer/gates.hpp>, and the simulators as transformers:
///   <zemble/simulation/basis_state.hpp>,
///   <zemble/simulation/state_vector_transformer.hpp>;
/// - gate counts and depth as values: <zemble/analysis/gatecount.hpp>,
///   <zemble/analysis/depth.hpp>;
/// - the gate table: <zemble/gates/vocabulary.hpp>;
/// - drawings, their steps and the document back end: <zemble/drawing/...>,
///   <zemble/render/...>, <zemble/printing/documents.hpp>;
/// - circuits from other code: <zemble/circuits/boolgen.hpp>,
///   <zemble/circuits/oracles.hpp>, <zemble/circuits/relations.hpp>;
/// - checks of records: <zemble/core/validate.hpp>.
#pragma once

#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/circuits/labels.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/qdata.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/printing/quantikz.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"
