// The order in which the binding modules' small service and value classes take their start-up
// registry slots: one run of consecutive slots, in the order the module lists them.
#include <gtest/gtest.h>

#include "script/binding/modules/inactive_service.h"
#include "script/binding/modules/normal_distribution_2d.h"
#include "script/binding/modules/option_enums.h"
#include "script/binding/modules/pending_call_slot.h"
#include "script/binding/modules/script_job_ticket.h"
#include "script/binding/modules/script_name.h"
#include "script/binding/modules/triplet2.h"
#include "tests/support/registration_order.h"

namespace {

TEST(BindingModuleRegistrationOrder, ServiceAndValueClasses) {
    // These strings are labels of this test, matched against those paired with the class objects
    // below, so both places must spell them alike. The first name is the class expected to
    // register first.
    const std::vector<std::string> expected = {
        "PendingCallService", "PendingCallSlot", "ScriptJobTicket", "ScriptName", "NormalDistribution2D",
        "TripletKind",        "Triplet2",        "OptionEnum3",     "OptionEnum2", "InactiveService"};
    // The pairs are passed in alphabetical order, unlike the expected list, so the result can
    // match only if registry_order sorts by the slots and does not hand back its input order. The
    // whole vectors are compared: a class added to the run needs a pair here and its label at the
    // right place above.
    EXPECT_EQ(registry_order({{"InactiveService", &g_inactive_service_class},
                              {"NormalDistribution2D", &g_normal_distribution_2d_class},
                              {"OptionEnum2", &g_option_enum2_class},
                              {"OptionEnum3", &g_option_enum3_class},
                              {"PendingCallService", &g_pending_call_service_class},
                              {"PendingCallSlot", &g_pending_call_slot_class},
                              {"ScriptJobTicket", &g_script_job_ticket_class},
                              {"ScriptName", &g_script_name_class},
                              {"Triplet2", &g_triplet2_class},
                              {"TripletKind", &g_triplet_kind_class}}),
              expected);
}

}  // namespace
