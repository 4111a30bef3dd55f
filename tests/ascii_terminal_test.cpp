// The dynamic printer on a terminal: each gate line reaches standard output
// the moment the circuit emits it, not when a chunk has filled up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "zemble/ascii/printer.hpp"

using namespace zemble;

namespace {

// What the terminal has received so far, without waiting.
std::string drain_terminal(int master) {
  std::string got;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(AsciiTerminal, EachLineShowsWhenTheCircuitEmitsIt) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);

  std::cout.flush();
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(slave, STDOUT_FILENO);

  // The stream looks at the terminal after its first gate, before the second.
  std::string seen_after_first;
  DBCircuit<Unit> circuit{{{0, Wiretype::Qbit}}, [&](ReadWriteConsumer& c) {
                            c.write(QGate{"H", false, {0}, {}, {}, false});
                            ::usleep(20000);  // let the terminal pass the bytes on
                            seen_after_first = drain_terminal(master);
                            c.write(QGate{"X", false, {0}, {}, {}, false});
                            return DBResult<Unit>{{{0, Wiretype::Qbit}}, 1, Unit{}};
                          }};
  std::istringstream no_answers;
  print_dbcircuit_ascii(errmsg_identity(), circuit, std::cout, no_answers);

  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(slave);
  ::close(master);

  // The terminal turns "\n" into "\r\n".
  EXPECT_NE(seen_after_first.find("QGate[\"H\"](0)"), std::string::npos)
      << seen_after_first;
  EXPECT_EQ(seen_after_first.find("QGate[\"X\"]"), std::string::npos) << seen_after_first;
}

}  // namespace
