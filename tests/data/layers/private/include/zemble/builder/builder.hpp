#pragma once
#include "zemble/core/circuit.hpp"
#include "zemble/core/detail/inner.hpp"
