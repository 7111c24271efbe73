#pragma once
// The six-integer record's script class.
#include <cstdint>

#include "script/binding/lua_class.h"

// The unsigned 8- and 16-bit member adders are the class builder's (add_uint8_field,
// add_uint16_field and their read-only forms); this file holds the six-integer record's class.
