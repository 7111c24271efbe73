#pragma once
// Script classes of the candidate records: OptionalVecRecord (a read-only value), Component2896
// (an owned object with its own weight map storage, freed when the script value is collected)
// and CandidateComponent, a component whose whole value is one candidate.
#include "game/sim/plan/candidate.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_optional_vec_record_class;
extern LuaBoundClass g_component2896_class;
extern LuaBoundClass g_candidate_component_class;

// Pushes a new Component2896 script object holding a copy of `source` (its own map storage).
int push_candidate_copy(lua_State* L, const Component2896& source);
