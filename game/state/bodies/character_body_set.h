#pragma once
// Character body sets: one collision body per listed bone segment and attachment of a character,
// named from the character's row of the body-name table, built from pooled shapes and kept in a
// collision world. An update rebuilds the set when the group changes, the set is empty or the
// rig is dirty, and otherwise moves the bodies' state entries.
#include <cstdint>

#include "game/state/bodies/named_body_world.h"
#include "game/state/bodies/pooled_shape.h"
#include "script/binding/name_handle.h"

constexpr int32_t kBodySlotCount = 27;
constexpr int32_t kBodyCharacters = 32;

// The body names of each character: row = character index, column = body slot.
extern NameHandle* g_body_names[kBodyCharacters][kBodySlotCount];
// Sets the names of a character's row from the pattern "<base>_<character>" per slot base name.
void body_names_set_row(int32_t character, const char* const base_names[kBodySlotCount]);
void body_names_clear();

struct BodyStateTable {
    static constexpr int32_t kEntries = 96;
    uint32_t hashes[kEntries];
    BodyStateEntry entries[kEntries];

    // FNV-1a of the name with A-Z folded; then the first entry of that hash, or null.
    BodyStateEntry* find(const char* name);
    static uint32_t name_hash(const char* name);
    static void set_layer(BodyStateEntry& entry, uint8_t layer) { entry.layer = layer; }
};

struct BoneSegment {
    NameHandle* name;
    int32_t joint_a;
    int32_t joint_b;
    int16_t code;
    float radius;
    float material[2];
};

struct BodyAttachment {
    static constexpr int32_t kUnresolved = -2;
    NameHandle* name;
    float material[2];
    int32_t value;
    int32_t joint_id;
    int32_t joint_slot;  // kUnresolved until looked up
    void* shape_reference;
};

// The character's rig: joint matrices (row-major 4x4), a dirty byte and its segments and
// attachments.
struct CharacterRig {
    const float* joints = nullptr;
    int32_t joint_count = 0;
    uint8_t dirty = 0;
    const BoneSegment* segments = nullptr;
    int32_t segment_count = 0;
    BodyAttachment* attachments = nullptr;
    int32_t attachment_count = 0;
};

// The pose's joint identifiers, searched for the attachments' joints from a start index.
struct BodyPoseJoints {
    static constexpr int32_t kSearchStart = 1;
    static constexpr int32_t kDefaultSlot = 0;
    const int32_t* joint_ids = nullptr;
    int32_t joint_count = 0;
};

struct BodySetOwner {
    uint8_t enabled = 0;
};

enum class BodySetProblem : int32_t { kNoStateEntry, kSetFull, kNoShape, kWorldRefused };
// Called for every body an update skips; the default writes one line to the standard error.
using BodySetReportFn = void (*)(BodySetProblem problem, const char* body_name);
extern BodySetReportFn g_body_set_report;

// The segment whose layer follows the owner's enable byte.
constexpr const char* kHeldSegmentName = "hand_r";
// How far joint 26's stand-in end lies along its second axis.
constexpr float kJoint26Offset = 0.1f;
constexpr int32_t kJoint26 = 26;
constexpr float kBodyConstant = 1.0f;
// The body names of the attachments: "<attachment>_<character>".
constexpr const char* kAttachmentNameFormat = "%s_%d";

struct CharacterBodySet {
    int32_t count = 0;
    int32_t capacity = kBodySlotCount;
    NamedBody* bodies[kBodySlotCount] = {};
    NamedBodyWorld* world = nullptr;
    int32_t character = 0;

    // Removes every body from the world: its parts, its shape reference and its record.
    void release_all();
    void update(uint8_t group, CharacterRig& rig, const BodyPoseJoints& pose, bool flag, const BodySetOwner& owner,
                BodyStateTable& states, float dt);
};
