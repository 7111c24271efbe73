#pragma once
// Animation clips: immutable little-endian records of keyed tracks (rotations, translations,
// scales, curve values) in several key formats, and their sampling into a track buffer of one
// 16-byte slot per target track through a track map (clip track -> slot, negative = unbound).
// A record is checked once against its size and its track map when it is bound
// (`AnimClip::check`, `AnimClip::check_map`); sampling trusts what was checked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/binding/float4.h"

enum AnimTrackType : uint16_t { kTrackRotation = 1, kTrackTranslation = 2, kTrackScale = 4, kTrackCurves = 8 };

// Flags of AnimClip::flags.
constexpr uint8_t kClipLooping = 0x01;
constexpr uint8_t kClipRootMotion = 0x10;
constexpr uint8_t kClipPeriodMode = 0x20;
// Bit of AnimTrackRecord::flags: linear (two keys); clear = cubic (four keys).
constexpr uint8_t kTrackLinear = 0x40;

struct AnimTrackRecord {
    uint8_t param[4];  // float range, packed base vector, or uint16 element size, by format and type
    uint16_t value_offset;
    uint16_t reserved6;
    uint16_t type;
    uint8_t format;  // bytes per key value: 16, 8, 6, 4 or 2
    uint8_t flags;
    uint8_t reserved12[4];

    float range() const {
        float r;
        __builtin_memcpy(&r, param, 4);
        return r;
    }
    uint32_t base() const {
        uint32_t b;
        __builtin_memcpy(&b, param, 4);
        return b;
    }
    uint16_t element_size() const { return static_cast<uint16_t>(param[0] | (param[1] << 8)); }
};
static_assert(sizeof(AnimTrackRecord) == 16 && offsetof(AnimTrackRecord, value_offset) == 4 &&
              offsetof(AnimTrackRecord, type) == 8 && offsetof(AnimTrackRecord, format) == 10 &&
              offsetof(AnimTrackRecord, flags) == 11);

// A clip record is also the item record of a character's animation library: its first word is
// the clip's length in seconds (the period of the period mode), it carries a category, five
// packed pose vectors (PackedVector words) and optionally a name block (a uint16 count, then
// what the count covers). With kClipRootMotion set, animated tracks 0 (translation) and 1
// (rotation) are the root's.
struct AnimClip {
    float period;               // seconds: the clip's length, used by the period mode of looping
    uint16_t animated_count;    // A
    uint16_t constant_count;    // C
    uint16_t key_count;         // K
    uint16_t key_stride;        // bytes per key frame
    uint8_t frame_rate;         // keys per second
    uint8_t reserved13;
    uint8_t flags;
    uint8_t category;           // low two bits used
    uint32_t packed[5];         // packed pose vectors, one per key-joint channel
    uint8_t reserved36[24];
    float start_offset;         // O, seconds
    uint8_t reserved64[72];
    int32_t key_data_offset;
    int32_t constant_offset;    // C slot-form values of 16 bytes
    int32_t name_block_offset;  // 0: no name block
    int32_t track_table_offset; // A records of 16 bytes

    float duration() const { return period; }
    bool looping() const { return (flags & kClipLooping) != 0; }
    // The count at the head of the name block, 0 without one.
    uint16_t name_block_count() const {
        if (name_block_offset <= 0) return 0;
        uint16_t n;
        __builtin_memcpy(&n, bytes() + name_block_offset, 2);
        return n;
    }
    // The root sample at `t` seconds: the root translation's x, y, z and, as the fourth lane, the
    // yaw (about y) of the root rotation; zeros for a clip without root tracks.
    static void sample_root(const AnimClip* clip, float t, float out[4]);

    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    const AnimTrackRecord* tracks() const { return reinterpret_cast<const AnimTrackRecord*>(bytes() + track_table_offset); }
    const unsigned char* key_data() const { return bytes() + key_data_offset; }
    const unsigned char* constants() const { return bytes() + constant_offset; }
    // S = trunc(R O) and E = trunc(float(K - 1) + R O), in single precision.
    int32_t start_key() const;
    int32_t end_key() const;

    // True when the record's tables, keys and value offsets lie inside `size` bytes.
    static bool check(const void* record, size_t size);
    // True when every map entry of A + C entries is negative or names a slot whose writes end
    // below `slot_count` (curve tracks may write more than one slot).
    static bool check_map(const AnimClip* clip, const int16_t* map, int32_t slot_count);

    // Key indices and the fraction between them, in [0, 1].
    static float key_time_looped(float t, int32_t* key0, int32_t* key1, float offset, float rate, int32_t key_count,
                                 float period, bool period_mode);
    static float key_time_clamped(float t, int32_t* key0, int32_t* key1, float offset, float rate, int32_t key_count,
                                  float period, bool period_mode);

    // Samples the clip at t into `out` through `map`; returns out. A record without tracks leaves
    // the buffer untouched.
    static float* sample(const AnimClip* clip, float t, const int16_t* map, float* out);
};
static_assert(offsetof(AnimClip, animated_count) == 4 && offsetof(AnimClip, constant_count) == 6 &&
              offsetof(AnimClip, key_count) == 8 && offsetof(AnimClip, key_stride) == 10 &&
              offsetof(AnimClip, frame_rate) == 12 && offsetof(AnimClip, flags) == 14 &&
              offsetof(AnimClip, category) == 15 && offsetof(AnimClip, packed) == 16 &&
              offsetof(AnimClip, name_block_offset) == 144 &&
              offsetof(AnimClip, start_offset) == 60 && offsetof(AnimClip, key_data_offset) == 136 &&
              offsetof(AnimClip, constant_offset) == 140 && offsetof(AnimClip, track_table_offset) == 148 &&
              sizeof(AnimClip) == 152);

// A clip record without tracks: its length, flags, category, packed pose vectors and, when
// name_count is not 0, a name block holding just that count (a library item made by a script or
// a tool).
std::vector<unsigned char> write_trackless_clip(float duration, uint8_t flags, uint8_t category, const uint32_t packed[5],
                                                uint16_t name_count);

// Run interpolators: n consecutive records of one type, format and mode, their map entries, the
// fraction and the key frames k-1, k0, k1, k2 (linear runs read k0 and k1 only).
namespace AnimTrack {
void interpolate_run(int32_t n, uint16_t type, uint8_t format, const AnimTrackRecord* records, const int16_t* map,
                     float fraction, const unsigned char* kp, const unsigned char* k0, const unsigned char* k1,
                     const unsigned char* kn, float* out);
void interpolate_run_cubic(int32_t n, uint16_t type, uint8_t format, const AnimTrackRecord* records, const int16_t* map,
                           float fraction, const unsigned char* kp, const unsigned char* k0, const unsigned char* k1,
                           const unsigned char* kn, float* out);
}  // namespace AnimTrack

// Curve values of format F: F / e uint16 values per key normalised by the largest (F e)-bit value,
// lerped, written as floats from `out`; returns the bytes written (0 for e = 0).
int32_t dequantize_lerp16(int32_t format, float fraction, const unsigned char* a, const unsigned char* b,
                          const AnimTrackRecord& record, float* out);

// The 32-bit rotation form: three angles, each a fraction of a right angle, in bits 18-27 (A, 0 to
// 1023), 9-17 (B) and 0-8 (C, 0 to 511 each), and the non-negative flags of x, y, z and w in bits
// 31, 30, 29 and 28. Packers and quat_unpack32 share these constants.
inline constexpr float kQuat32RightAngle = 1.57079632679490f;
inline constexpr uint32_t kQuat32MaxA = 1023;
inline constexpr uint32_t kQuat32MaxBC = 511;
inline constexpr float kQuat32StepA = kQuat32RightAngle / static_cast<float>(kQuat32MaxA);
inline constexpr float kQuat32StepBC = kQuat32RightAngle / static_cast<float>(kQuat32MaxBC);

// Single-key decoders.
Float4 quat_unpack32(uint32_t bits);
Float4 quat_unpack48(const unsigned char* key);
Float4 vec3_unpack48(const unsigned char* key, float range);
Float4 vec3_unpack32(uint32_t bits, float range);
Float4 vec3_unpack16_delta(const unsigned char* key, uint32_t base);
float* decode_key_quat32(float* out, const unsigned char* key);
float* decode_key_quat48(float* out, const unsigned char* key);
float* decode_key_raw16(float* out, const unsigned char* key);
float* decode_key_vec32(float* out, const unsigned char* key, float range);
float* decode_key_vec48(float* out, const unsigned char* key, float range);

// The writers' side of the packed formats (clip tools and tests): 32- and 48-bit rotations and
// the 16-bit delta form. The 32-bit vector form is PackedVector::encode, the 48-bit one
// vec3_pack48.
uint32_t quat_pack32(const float q[4]);
void quat_pack48(const float q[4], unsigned char out[6]);
// The base word of a 16-bit delta track for the smallest corner of the values it covers, and one
// key of it; the key stores the non-negative offset of v from the decoded base.
uint32_t vec3_pack16_base(const float v[3]);
uint16_t vec3_pack16_delta(const float v[3], uint32_t base);

Float4 quat_squad_control(Float4 previous, Float4 current, Float4 next);
float* vec4_catmull_rom(float* out, float t, const float* p0, const float* p1, const float* p2, const float* p3);

// blob + the 16-bit offset of entry i; the blob is a uint32 count N, N uint32 keys, N uint16 offsets.
const unsigned char* keyed_blob_entry(const unsigned char* blob, int32_t i);
