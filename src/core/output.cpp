#include "zemble/core/output.hpp"

#include <ios>
#include <string>

#include "zemble/core/circuit.hpp"
#include "zemble/core/interrupt.hpp"

namespace zemble {

namespace {

// Writes the text (and flushes the stream, with `flush`); Error when the
// stream fails, or throws because its exceptions are switched on.
void put(std::ostream& out, std::string_view text, bool flush, std::string_view what) {
  bool ok = false;
  try {
    if (!text.empty()) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (flush) out.flush();
    ok = static_cast<bool>(out);
  } catch (const std::ios_base::failure&) {
  }
  if (!ok) throw Error(std::string(what) + ": writing the output failed");
}

}  // namespace

void send_output(std::ostream& out, std::string& buffer, std::string_view what,
                 bool flush) {
  put(out, buffer, flush, what);
  buffer.clear();
}

void write_output(std::ostream& out, std::string_view text, std::string_view what) {
  put(out, text, true, what);
}

void OutputSink::flush(bool force) {
  if (!out_ || (!force && buf_.size() < chunk)) return;
  // A long document is written chunk by chunk: each chunk is a point where
  // the writing may be stopped.
  if (!force) poll_interrupt();
  sent_ += buf_.size();
  send_output(*out_, buf_, what_, force);
}

}  // namespace zemble
