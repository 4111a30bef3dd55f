// A stream buffer that copies what it is given into a 64 KiB buffer and
// throws the buffer away when it is full, so that every byte is touched once
// as a file stream would touch it, without a system call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <streambuf>
#include <vector>

namespace zemble::bench {

class DiscardBuf : public std::streambuf {
 public:
  DiscardBuf() : buffer_(1 << 16) { reset(); }
  std::size_t received = 0;

 protected:
  int_type overflow(int_type c) override {
    received += static_cast<std::size_t>(pptr() - pbase());
    reset();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      if (pptr() == epptr()) overflow(traits_type::eof());
      const auto k = std::min<std::streamsize>(n - done, epptr() - pptr());
      std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
      pbump(static_cast<int>(k));
      done += k;
    }
    return n;
  }
  int sync() override {
    received += static_cast<std::size_t>(pptr() - pbase());
    reset();
    return 0;
  }

 private:
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  std::vector<char> buffer_;
};

}  // namespace zemble::bench
