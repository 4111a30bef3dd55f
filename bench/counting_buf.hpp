// A stream buffer that counts the bytes it is given and keeps none of them,
// so that a benchmark can measure what a printer writes without holding it.
#pragma once

#include <cstddef>
#include <streambuf>

namespace zemble::bench {

class CountingBuf : public std::streambuf {
 public:
  std::size_t received = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++received;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    received += static_cast<std::size_t>(n);
    return n;
  }
};

}  // namespace zemble::bench
