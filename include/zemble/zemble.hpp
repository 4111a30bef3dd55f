// Everything of the library in one include.
#pragma once

#include "zemble/builder.hpp"
#include "zemble/circuit.hpp"
#include "zemble/printing/ascii.hpp"
#include "zemble/printing/ascii_reader.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/qdata.hpp"
#include "zemble/render/document.hpp"
#include "zemble/render/glyphs.hpp"
#include "zemble/render/metrics.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"
