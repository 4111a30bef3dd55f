// Wire and WireList: the wire numbers of a circuit and the list of wires a
// gate record holds (targets, anchors, inputs, the wires of a call). A
// WireList is a CompactList (compact_list.hpp): one pointer in the record,
// with the std::vector interface that circuit code uses.
#pragma once

#include <cstdint>

#include "zemble/core/compact_list.hpp"

namespace zemble {

using Wire = std::int64_t;

using WireList = CompactList<Wire>;

static_assert(sizeof(WireList) == 8);

}  // namespace zemble
