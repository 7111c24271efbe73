// The start-up registration of the gameplay value classes. Their descriptions live with their
// implementations; this list alone fixes the order in which they take registry slots (the order
// scripts and the boot report list them), whatever order the files are linked in.
#include "game/types/choice_window.h"
#include "game/types/flag_pair.h"
#include "game/types/float_holders.h"
#include "game/types/kind_names.h"
#include "game/types/kinded_vector.h"
#include "game/types/labelled_mark.h"
#include "game/types/side_assignment_value.h"
#include "game/types/tuning_block.h"
#include "game/types/unit_enumeration.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_labelled_mark_class;
LuaBoundClass g_flag_pair_class;
LuaBoundClass g_tuning_block_class;
LuaBoundClass g_kind_names_class;
LuaBoundClass g_single_float_class;
LuaBoundClass g_wide_float_value_class;
LuaBoundClass g_side_assignment_value_class;
LuaBoundClass g_unit_enumeration_class;
LuaBoundClass g_float_value_class;
LuaBoundClass g_choice_window_class;
LuaBoundClass g_kinded_vector_class;
LuaBoundClass g_vector_kind_class;

LUA_REGISTER_CLASS(kLabelledMarkSpec);
LUA_REGISTER_CLASS(kFlagPairSpec);
LUA_REGISTER_CLASS(kTuningBlockSpec);
LUA_REGISTER_CLASS(kKindNamesSpec);
LUA_REGISTER_CLASS(kSingleFloatSpec);
LUA_REGISTER_CLASS(kWideFloatValueSpec);
LUA_REGISTER_CLASS(kSideAssignmentValueSpec);
LUA_REGISTER_CLASS(kUnitEnumerationSpec);
LUA_REGISTER_CLASS(kFloatValueSpec);
LUA_REGISTER_CLASS(kChoiceWindowSpec);
LUA_REGISTER_CLASS(kKindedVectorSpec);
LUA_REGISTER_CLASS(kVectorKindSpec);
