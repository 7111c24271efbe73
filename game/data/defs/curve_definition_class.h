#pragma once
// The script class of CurveDefinition and its member-wise copy. Records that embed a definition
// (the entry library's entries) copy it through here and expose it as a member of this class.
#include "game/data/defs/match_progress.h"
#include "script/binding/lua_class.h"

// Offsets inside the definition's 240-byte header: the tail vector and the key that closes it.
inline constexpr size_t kCurveTailVectorOffset = 208;
inline constexpr size_t kCurveKeyOffset = 236;

// Copies the header's value members, the whole grid and the counted code list (values and count
// unless both are one list, then always the fields after the values; the capacity and the 64-bit
// word of the destination stay).
void curve_definition_assign(CurveDefinition& to, const CurveDefinition& from);

// Scripts create definitions default-constructed; a member of this class set from a script
// value is filled by curve_definition_assign, and reads as a reference to the member itself.
extern LuaBoundClass g_curve_definition_class;
