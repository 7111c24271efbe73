#pragma once
// The clip reference of an action template's clip buckets (the 80-byte ActionDefPart) read and
// written by field, the 32-bit rotation packer and the angle packer. The fields, in order:
//   0 stamp (8 bytes)  8 reserved  16 clip name  24 alternate name  32 clip name hash
//   36 alternate name hash  40 packed end offset  44 packed end rotation
//   48 first displacement code  50 first turn code  52 second displacement code
//   54 second turn code  56 length code  60 alternate length  64 clip length  68 kind (low 3 bits)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/sim/plan/action_def.h"
#include "script/binding/hash.h"
#include "script/binding/name_handle.h"

struct lua_State;
struct LuaBoundClass;

// The key of a blob sub-item's clip kind parameter, also the name of a ClipRef's kind property.
inline constexpr const char* kClipKindKey = "kind";

// Case-folded FNV-1a 32 of a text (A-Z folded before mixing); the basis for no text.
inline uint32_t fnv1a_lower(const char* text) { return text ? hash_name_lower32(text) : kFnv32Basis; }
inline uint32_t fnv1a_lower(const NameHandle* name) { return name ? hash_name_lower32(name->c_str()) : kFnv32Basis; }

namespace clip_ref {
inline constexpr size_t kStamp = 0, kClipName = 16, kAltName = 24, kClipHash = 32, kAltHash = 36, kEndOffset = 40,
                        kEndRotation = 44, kDisplacement1 = 48, kTurn1 = 50, kDisplacement2 = 52, kTurn2 = 54,
                        kLengthCode = 56, kAltLength = 60, kClipLength = 64, kKind = 68;

template <typename T>
T get(const ActionDefPart& part, size_t offset) {
    T v;
    std::memcpy(&v, part.bytes + offset, sizeof v);
    return v;
}
template <typename T>
void put(ActionDefPart& part, size_t offset, T v) {
    std::memcpy(part.bytes + offset, &v, sizeof v);
}

inline NameHandle* clip_name(const ActionDefPart& p) { return get<NameHandle*>(p, kClipName); }
inline NameHandle* alternate_name(const ActionDefPart& p) { return get<NameHandle*>(p, kAltName); }
inline uint32_t clip_hash(const ActionDefPart& p) { return get<uint32_t>(p, kClipHash); }
inline uint32_t alternate_hash(const ActionDefPart& p) { return get<uint32_t>(p, kAltHash); }
inline float clip_length(const ActionDefPart& p) { return get<float>(p, kClipLength); }
inline float alternate_length(const ActionDefPart& p) { return get<float>(p, kAltLength); }

// Takes over the reference of `name` as the clip name and stores its case-folded hash (the basis
// for no name). A name held before is released.
void set_clip_name(ActionDefPart& part, NameHandle* name);
void set_alternate_name(ActionDefPart& part, NameHandle* name);
// Releases both names (the record keeps its other fields).
void release_names(ActionDefPart& part);
}  // namespace clip_ref

// ---- Packing constants shared with the decoders.
// Below this a divisor counts as vanishing, and the angle then taken (atan of an infinite ratio).
inline constexpr float kRotationEpsilon = 1e-6f;
inline constexpr float kRotationDefaultAngle = 1.57079632679490f;
// Turn codes and pair angles: an angle in [-pi, pi] as a 16-bit fraction of a full turn around 0.5.
inline constexpr float kTurnAngleScale = 0.15915494309189535f;  // 1 / (2 pi)
inline constexpr float kTurnOffset = 0.5f;
inline constexpr float kTurnCodeWidth = 65535.0f;

// The 32-bit rotation form (read back by quat_unpack32).
void pack_rotation32(const float q[4], uint32_t* destination);
// The code of the angle of a planar direction: acos(y) negated for x >= 0.
uint32_t pack_pair_angle(const float p[2]);
// The code of an angle in radians, and the angle a code stands for (its lower edge).
uint32_t turn_code_of(float angle);
float turn_code_angle(uint32_t code);

// Pushes a clip reference by reference as a ClipRef (nil for null).
int push_clip_ref(lua_State* L, const ActionDefPart* part);

extern LuaBoundClass g_clip_ref_class;
extern LuaBoundClass g_int_hash_set_class;
