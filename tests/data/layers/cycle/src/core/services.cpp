#include "zemble/core/services.hpp"

#include "zemble/ascii/printer.hpp"
