#pragma once
// The two header name sets. Every module that includes this header owns its own instance of each
// set, the eight-name set built right after the twelve-name set; both begin with the same first
// and third names.
#include "startup/name_constants.h"

using HeaderNameSet12 = NameSet<12>;
using HeaderNameSet8 = NameSet<8>;

namespace {
HeaderNameSet12 s_header_names12({"name", "value", "transform", "type", "parent", "component", "scale",
                                  "selection", "orientation", "tag", "offset", "priority"});
HeaderNameSet8 s_header_names8({"name", "visibility", "transform", "size", "mode", "color", "position",
                                "enabled"});
}  // namespace
