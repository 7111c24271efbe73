// The start-up registration of the module's service and value classes. Their descriptions live
// with their implementations; this list alone fixes the order in which they take registry slots
// (the order scripts and the boot report list them), whatever order the files are linked in.
#include "script/binding/modules/inactive_service.h"
#include "script/binding/modules/normal_distribution_2d.h"
#include "script/binding/modules/option_enums.h"
#include "script/binding/modules/pending_call_slot.h"
#include "script/binding/modules/script_job_ticket.h"
#include "script/binding/modules/script_name.h"
#include "script/binding/modules/triplet2.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_pending_call_service_class;
LuaBoundClass g_pending_call_slot_class;
LuaBoundClass g_script_job_ticket_class;
LuaBoundClass g_script_name_class;
LuaBoundClass g_normal_distribution_2d_class;
LuaBoundClass g_triplet_kind_class;
LuaBoundClass g_triplet2_class;
LuaBoundClass g_option_enum3_class;
LuaBoundClass g_option_enum2_class;
LuaBoundClass g_inactive_service_class;

LUA_REGISTER_CLASS(kPendingCallServiceSpec);
LUA_REGISTER_CLASS(kPendingCallSlotSpec);
LUA_REGISTER_CLASS(kScriptJobTicketSpec);
LUA_REGISTER_CLASS(kScriptNameSpec);
LUA_REGISTER_CLASS(kNormalDistribution2DSpec);
LUA_REGISTER_CLASS(kTripletKindSpec);
LUA_REGISTER_CLASS(kTriplet2Spec);
LUA_REGISTER_CLASS(kOptionEnum3Spec);
LUA_REGISTER_CLASS(kOptionEnum2Spec);
LUA_REGISTER_CLASS(kInactiveServiceSpec);
