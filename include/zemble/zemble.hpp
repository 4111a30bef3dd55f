// Everything of the library in one include.
#pragma once

#include "zemble/circuit.hpp"
#include "zemble/printing/ascii.hpp"
#include "zemble/printing/ascii_reader.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"
