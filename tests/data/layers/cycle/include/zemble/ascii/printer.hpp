#pragma once
#include "zemble/core/services.hpp"
