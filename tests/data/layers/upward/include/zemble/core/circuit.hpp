#pragma once
#include "zemble/builder/builder.hpp"
