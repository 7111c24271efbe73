#pragma once
// The slot pair controller: each step examines the world's slot pair with a few further named
// records, decides whether the two slots change phase, side assignment or mode, and posts the
// update messages to a message sink. It never writes the slot pair itself: the messages change
// it when the sink applies them.
#include <cstddef>
#include <cstdint>

#include "game/types/event_ring.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/slots/side_gaps.h"
#include "game/types/slots/slot_messages.h"

struct MatchProgress;
struct MatchState;

namespace slot_control_constants {
inline constexpr float kLookahead = 0.5f;     // seconds of rate added to a coordinate
inline constexpr float kModeLimit = 2.0f;     // side offset above which slot 1 holds
inline constexpr float kDelayLimit = 0.5f;    // seconds
inline constexpr float kReachRadius = 1.5f;
inline constexpr float kGapScale = 0.2f;
inline constexpr float kGapBias = 0.1f;
inline constexpr const char* kGateRecordName = "pair_gate";       // int32 state, int32 sub_state
inline constexpr const char* kSideKeyRecordName = "pair_side_key";  // first byte: the side key
}  // namespace slot_control_constants

namespace context_keys {
inline constexpr const char* kPairControl = "pair_control";  // flag: the controller runs
inline constexpr const char* kPairReachTime = "pair_reach_time";
inline constexpr const char* kPairSideSwitch = "pair_side_switch";
inline constexpr const char* kPairGapEntity = "pair_gap_entity";
}  // namespace context_keys

// The flag message: one flag byte after the message header, posted with its flag set.
class FlagMessage : public WorldMessage {
public:
    explicit FlagMessage(bool f = false) : value(f ? 1 : 0) {}
    NameHandle* kind_name() const override;
    void visit(Visitor* visitor) override;
    void apply(int64_t, EntityWorld*, lua_State*, int) override {}
    uint8_t value;
};
static_assert(sizeof(FlagMessage) == 64);

// A participant: a leading block copied whole, a block of fields copied one by one (a text that a
// copy always points at the one participant text, an optional part copied only while present),
// the group entity and the entity the controller scans, and three names shared by reference.
struct ParticipantEntry {
    static constexpr const char* kText = "participant";

    uint8_t leading[436];
    int32_t number;
    const char* text;
    uint8_t optional_part[33];
    uint8_t has_optional;
    uint8_t fields[324];
    uint8_t group_entity;
    uint8_t entity;
    NameHandle* names[3];

    // Both copy routines: the leading block, then the rest. The destination's names are released
    // and the source's shared; copying an entry onto itself changes nothing.
    static void copy_leading(ParticipantEntry* to, const ParticipantEntry& from);
    static void copy_rest(ParticipantEntry* to, const ParticipantEntry& from);
    static void copy(ParticipantEntry* to, const ParticipantEntry& from) {
        copy_leading(to, from);
        copy_rest(to, from);
    }
    // Releases the three names and clears them.
    void release_names();
};
static_assert(sizeof(ParticipantEntry) == 832 && offsetof(ParticipantEntry, text) == 440 &&
              offsetof(ParticipantEntry, has_optional) == 481 && offsetof(ParticipantEntry, group_entity) == 806 &&
              offsetof(ParticipantEntry, names) == 808);
struct ParticipantList {
    int32_t count;
    ParticipantEntry entries[4];
};
struct ParticipantLists {
    ParticipantList a, b;
};

struct SideRules {
    uint8_t side_key;
    int32_t preferred_side;  // with the presence byte after it
    uint8_t has_preferred;
    float reach_x, reach_z;
};
static_assert(offsetof(SideRules, has_preferred) == offsetof(SideRules, preferred_side) + 4);

struct GateRecord {
    int32_t state;
    int32_t sub_state;
};

struct SlotPairController {
    ParticipantLists* participants = nullptr;
    MatchContext* context = nullptr;
    ComponentTable* entity_records = nullptr;  // SideGapEstimate per entity
    EventRing* event_ring = nullptr;
    int64_t* clock = nullptr;
    MatchState* match_state = nullptr;  // its pair rules
    void* aux_a = nullptr;
    MatchProgress* progress = nullptr;
    void* aux_b = nullptr;
    void* aux_c = nullptr;
    void* aux_d = nullptr;
    Boundary224* field_shape = nullptr;
    ComponentTable* positions = nullptr;   // first float: the coordinate
    ComponentTable* velocities = nullptr;  // first float: the rate
    SideRules* rules = nullptr;
    SideGapParams* timing = nullptr;  // p20: the decision delay in seconds

    void step(MessageSink* sink, bool enabled, EntityWorld* world) const;
};
static_assert(sizeof(SlotPairController) == 128);

extern LuaBoundClass g_slot_pair_controller_class;
extern LuaBoundClass g_participant_lists_class;
extern LuaBoundClass g_side_rules_class;
extern LuaBoundClass g_message_sink_class;
