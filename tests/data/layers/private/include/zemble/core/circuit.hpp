#pragma once
#include "zemble/core/detail/inner.hpp"
