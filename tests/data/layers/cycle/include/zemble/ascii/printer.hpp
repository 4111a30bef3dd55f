#pragma once
#include "zemble/services.hpp"
