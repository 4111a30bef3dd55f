#pragma once
#include "zemble/circuit.hpp"
