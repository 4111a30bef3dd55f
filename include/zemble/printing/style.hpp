// The render style moved to the circuit-drawing modules; this header keeps
// older includes working.
#pragma once

#include "zemble/drawing/style.hpp"
