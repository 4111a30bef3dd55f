// The registers of a program read from OpenQASM now live in the program
// module; this header stays for code that includes it by its old name.
#pragma once

#include "zemble/qasm/program.hpp"
