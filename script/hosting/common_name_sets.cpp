// The one copy of the common name sets: A and B from the header sets (built in that order), then
// the behaviour sets C and D. Each set releases its names at exit, in reverse order of building.
#include "script/hosting/common_name_sets.h"

#include "startup/header_name_sets.h"

const NameSet<12>& g_common_names_a = s_header_names12;
const NameSet<8>& g_common_names_b = s_header_names8;
const NameSet<6> g_common_names_c({"behaviour_set", "transition_set", "condition_check", "action_started",
                                   "action_done", "owner_change"});
const NameSet<5> g_common_names_d({"deadline", "clip_ended", "clip_phase", "predicate_check", "elapsed"});
