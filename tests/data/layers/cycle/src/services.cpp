#include "zemble/services.hpp"

#include "zemble/ascii/printer.hpp"
