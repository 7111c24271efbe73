#pragma once
// The match context: named settings of the running match that kernels receive as one input and
// script functions read through the context they hold. A small keyed store of flags and numbers,
// keyed by the FNV-1a hash of the key text; one lookup, context_get_number, serves every caller.
#include <cstdint>
#include <cstring>

// Key texts of the settings read by the gameplay kernels.
namespace context_keys {
inline constexpr const char* kFlag1 = "flag1";
inline constexpr const char* kFlag2 = "flag2";
inline constexpr const char* kFlag3 = "flag3";
inline constexpr const char* kEndSign = "end_sign";     // signed tuning number: mirror side and scale
inline constexpr const char* kSideNumber = "side";      // 1 or 2
inline constexpr const char* kStriker = "striker";      // role entities
inline constexpr const char* kNonStriker = "non_striker";
inline constexpr const char* kBowler = "bowler";
inline constexpr const char* kKeeper = "keeper";
inline constexpr const char* kFocusEntity = "focus";           // role assignment and candidate lists
inline constexpr const char* kSecondFocus = "second_focus";
inline constexpr const char* kRolesEnabled = "roles_enabled";
inline constexpr const char* kRolesSuspended = "roles_suspended";
inline constexpr const char* kArrivalFlag = "arrival";         // arrival times
inline constexpr const char* kGateEntity = "gate_entity";      // claim ranking: the gated entity
inline constexpr const char* kPriorityEntity = "priority_entity";  // claim ranking: ranked first when gated
}  // namespace context_keys

enum ContextValueType : int32_t {
    kContextFlag = 1,    // one byte, non-zero = true
    kContextNumber = 2,  // a double
};

struct MatchContext {
    static constexpr int32_t kCapacity = 96;

    struct Entry {
        uint32_t key;  // FNV-1a of the key text
        uint8_t type;  // 0 = free slot, else a ContextValueType
        uint8_t flag;
        uint8_t reserved[2];
        uint8_t number[8];  // the double's bytes (the record is 4-byte aligned)
    };

    int32_t count;
    Entry entries[kCapacity];

    void clear() { std::memset(this, 0, sizeof *this); }
    // Stores or replaces the value under the key; false when the store is full.
    bool set_flag(const char* key, bool value);
    bool set_number(const char* key, double value);
    // Removes the key's value of either type; false when it had none.
    bool remove(const char* key);
};
static_assert(sizeof(MatchContext::Entry) == 16);
static_assert(sizeof(MatchContext) == 1540 && alignof(MatchContext) == 4);

// The stored value of the type under the key, or null. Type 1 addresses one byte (non-zero =
// true), type 2 the 8 bytes of a double (at a 4-byte boundary: read it with memcpy). Callers read
// it at once and never keep it. A null context has no values.
const void* context_get_number(const MatchContext* context, const char* key, int32_t type);

// Readers of the kinds the callers use.
// A flag; absent = false.
bool context_flag(const MatchContext* context, const char* key);
// A number; false (out unchanged) when absent.
bool context_number(const MatchContext* context, const char* key, double* out);
// The side number truncated to an integer; 0 when absent or not 1 or 2.
int32_t context_side(const MatchContext* context, const char* key);
// A role entity: truncated; negative means none (128), else the low byte. Absent = none.
uint8_t context_entity(const MatchContext* context, const char* key);

// The script class (owned object): set_flag, set_number, flag, number, remove, clear.
struct LuaBoundClass;
extern LuaBoundClass g_match_context_class;
