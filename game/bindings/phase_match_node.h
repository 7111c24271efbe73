#pragma once
// The phase match node: a list of clip names for an animation controller it owns, two vectors and
// two values published as blend parameters, the length of one chosen clip, and whether the first
// clip waits in the controller's queue. Beside it, the phase alignment between looping clips.
#include <cstddef>
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "script/binding/hash.h"
#include "script/binding/int_hash_map.h"

class AnimController;
class ClipLibrary;

// A source of phase alignment: its clip and the timing record whose scaled value is its time.
struct PhaseSource {
    int32_t clip_id;
    uint8_t alt_flag;
    float value_a;
    float value_b;
    float scale;
};
inline float select_scaled_value(const PhaseSource& s) { return (s.alt_flag ? s.value_a : s.value_b) * s.scale; }

struct PhaseTarget {
    float weight;
    float time;
};

// Sets the weight to 1 and, when both clips loop with at least two markers and neither marker
// interval is empty, shifts the target time so that its position within its marker interval
// matches the source's, wrapped once into [0, length].
void align_phase(const ClipLibrary* library, int32_t target_clip, const PhaseSource* source, PhaseTarget* target);

class PhaseMatchNode : public AnimGraphNode {
public:
    static constexpr uint32_t kTypeId = 0x94A4CEB8u;
    static constexpr int32_t kMaxNames = 32;
    // vector a x, y, z; vector b x, y, z; phase; variant.
    static constexpr uint32_t kKeys[8] = {0x27A82BAAu, 0x83BD2B5Du, 0x124E5F70u, 0xA7B6FFDCu,
                                          0x3D5D0AEFu, 0xD9B9C7A2u, 0x16EF73E9u, 0xC4BA2F20u};

    // Takes over the name reference and the controller.
    PhaseMatchNode(NameHandle* name, const ClipLibrary* library, AnimController* controller);
    ~PhaseMatchNode() override;

    // Appends the name (its variant toggled when mirrored); false when 32 names are held.
    bool add_name(const char* name, bool mirror);
    // The length of the library's clip of the name; false for a clip the library does not hold.
    bool set_clip(const char* name);
    void prepare();

    void declare_parameters(BlendContext* context) override;
    void write_parameters(const EvaluationRecord* instance, BlendContext* context, const LuaStackRef* description) override;

    NameHandle* name;
    IntHashMap<0> name_map;  // {key, name}, never filled here; its names are released
    struct {
        int32_t count = 0;
        int32_t capacity = kMaxNames;
        uint64_t word = 0;
        NameHandle* slots[kMaxNames] = {};
    } clip_names;
    AnimController* controller;
    const ClipLibrary* library;
    int32_t names_added = 0;
    float clip_length = 0.0f;
    uint8_t toggle_variant = 0;
    uint8_t check_first = 0;
    uint8_t first_is_queued = 0;
    uint8_t reserved[253] = {};
    alignas(16) float default_a[4] = {};
    alignas(16) float default_b[4] = {};
};
static_assert(sizeof(PhaseMatchNode) == 688 && alignof(PhaseMatchNode) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_phase_match_node_class;
