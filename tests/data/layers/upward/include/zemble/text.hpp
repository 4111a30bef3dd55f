#pragma once
#include "zemble/core/circuit.hpp"
