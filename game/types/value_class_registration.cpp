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
