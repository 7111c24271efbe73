#pragma once
// Input action bindings: input codes, the one-code lists of a binding slot, the pair of slots
// every action owns, the map of all pairs by action id, and the rebinder that captures the first
// input moving away from its resting value, reports the action of the same context that already
// uses it, and stores it in the chosen slot. A virtual input device lets scripts set values.
#include <cstdint>
#include <cstring>

#include "platform/input/input_device.h"
#include "platform/input/input_script.h"
#include "script/binding/dyn_array.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "startup/action_registry.h"

// Bits 0 to 30: the input's index on its device; bit 31: the negative direction.
using InputCode = uint32_t;
constexpr InputCode kInputCodeNegative = 0x80000000u;
constexpr InputCode kInputCodeIndexMask = 0x7FFFFFFFu;

using InputCodeList = FixedArray4<1>;
static_assert(sizeof(InputCodeList) == 32);

struct InputBindingSlot {
    InputCodeList codes;

    void copy_from(const InputBindingSlot& other);  // count 0, the codes, then the count
    bool holds(InputCode code) const;
    // The codes the slot holds (the list has room for one).
    int32_t code_count() const { return codes.count < 0 ? 0 : codes.count > 1 ? 1 : codes.count; }
    InputCode code(int32_t i) const {
        InputCode c;
        std::memcpy(&c, codes.elements + static_cast<size_t>(i) * sizeof c, sizeof c);
        return c;
    }
};

struct InputBindingPair {
    InputBindingSlot slots[2];  // 0 primary, 1 secondary

    void init() {
        slots[0].codes.init();
        slots[1].codes.init();
    }
};
static_assert(sizeof(InputBindingPair) == 64);

struct InputBindingEntry {
    int32_t action_id;
    InputBindingPair pair;
};
static_assert(sizeof(InputBindingEntry) == 80 && offsetof(InputBindingEntry, pair) == 16);

// The pairs of all actions by action id, inline and never moved (scripts hold references to
// entries), so the map has a fixed limit: one place for every id the input-action context reads
// (0 to kLimit - 1). An insertion past the limit is refused (null), never grown into.
struct InputBindingMap {
    static constexpr int32_t kLimit = 256;
    static constexpr int32_t kLastActionId = kLimit - 1;
    static constexpr size_t kInlineBytes = static_cast<size_t>(int_hash_capacity_for(kLimit)) * sizeof(InputBindingEntry);
    IntHashMap<kInlineBytes> table;

    InputBindingMap();
    ~InputBindingMap();
    InputBindingMap(const InputBindingMap&) = delete;
    InputBindingMap& operator=(const InputBindingMap&) = delete;

    InputBindingPair* find(int32_t action_id) const;
    // The action's pair, inserted with two empty slots when absent; null (nothing changed) for the
    // empty key or when the map is full.
    InputBindingPair* find_or_insert(int32_t action_id);
    // False (nothing changed) where find_or_insert refuses.
    bool set_binding(int32_t action_id, const InputBindingPair& pair);
};

struct InputActionConflict {
    ActionNames names;
    int32_t action_id;
    uint8_t present;
};

struct InputRebinder {
    static constexpr float kThreshold = 0.5f;

    DynArray4 baseline;
    InputDevice* device;
    InputBindingMap* map;
    const ActionDefinition* action_definition;
    int32_t action_id;
    int32_t slot;
    float threshold;
    InputActionConflict conflict;
    int device_ref;  // keeps the device's script value alive while the rebinder lives

    void init(InputDevice* d, InputBindingMap* m, int32_t action, int32_t slot_index);
    void release();
    // The captured code, if an input moved beyond the threshold; conflicts are recorded and the
    // code is stored in the action's slot. *stored is false when the map had no place left for the
    // action (the map unchanged).
    bool poll(InputCode* captured, bool* stored);
};

// A device whose values scripts set.
class VirtualInputDevice : public InputDevice {
public:
    explicit VirtualInputDevice(int32_t inputs);
    ~VirtualInputDevice() override;
    uint8_t kind() const override { return kInputOther; }
    void describe(InputDeviceId* out) const override;
};

extern LuaBoundClass g_input_code_class;
extern LuaBoundClass g_input_code_list_class;
extern LuaBoundClass g_input_binding_slot_class;
extern LuaBoundClass g_input_binding_pair_class;
extern LuaBoundClass g_input_binding_class;
extern LuaBoundClass g_input_binding_map_class;
extern LuaBoundClass g_input_rebinder_class;
extern LuaBoundClass g_virtual_input_device_class;
