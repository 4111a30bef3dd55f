// The one way the library writes bytes to a stream: every writer (the ASCII
// printer, the OpenQASM writer, the document writers, the reports and the
// terminal diagram) hands its text to these, so that a stream that fails, or
// throws, is reported the same way everywhere:
//
//   Error("<what>: writing the output failed")
//
// where <what> names the writer ("ASCII output", "write_qasm", ...). What was
// written before a failure stays written; nothing half-written is reported
// as success, since the stream is checked after every write and flush.
//
//   OutputSink sink(&out, "write_qasm");   text gathers in sink.buffer() and
//   sink.flush();                          goes out in chunks of 64 KiB;
//   sink.flush(true);                      all of it, and the stream flushed
//   OutputSink kept(nullptr, ...);         no stream: kept.take() is the text
//   write_output(out, text, what);         one piece, written and flushed
//   send_output(out, buffer, what, flush); a buffer written and emptied
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace zemble {

// Writes `buffer` to the stream and empties it, then flushes the stream
// when `flush` is set; Error when the stream fails or throws.
void send_output(std::ostream& out, std::string& buffer, std::string_view what,
                 bool flush);

// Writes `text` and flushes the stream; Error when it fails or throws.
void write_output(std::ostream& out, std::string_view text, std::string_view what);

class OutputSink {
 public:
  // Text is handed to the stream once this much has gathered.
  static constexpr std::size_t chunk = std::size_t{1} << 16;

  OutputSink(std::ostream* out, std::string_view what) : out_(out), what_(what) {}
  std::string& buffer() { return buf_; }
  // Bytes produced so far, including those already sent to the stream.
  std::size_t offset() const { return sent_ + buf_.size(); }
  // Sends the buffer to the stream when it holds a chunk; with `force`,
  // sends all of it and flushes the stream.
  void flush(bool force = false);
  // The whole text, when there is no stream.
  std::string take() { return std::move(buf_); }

 private:
  std::ostream* out_;
  std::string_view what_;
  std::string buf_;
  std::size_t sent_ = 0;
};

}  // namespace zemble
