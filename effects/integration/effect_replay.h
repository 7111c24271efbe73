#pragma once
// Effect replay frames: the state of the host's 1,024 slots per recorded frame, written while a
// match is recorded and read back two frames at a time, blended, while it is played back.
//
// Frame, little-endian, no padding: int32 slot count (1,024); per slot in pool order a present
// byte and the 1-based int32 slot number; a present slot (one holding a loaded effect) adds its
// int32 random tag, int32 play handle (negative when not playing), int32 name length n, the n
// name bytes, a colour-present byte, r, g, b, its 16-float transform and its float play time:
// 4 + 1,024 x 5 bytes plus 84 + n per present slot.
#include <cstdint>
#include <unordered_map>

#include "script/binding/name_handle.h"
#include "script/modules/named_target_ref.h"

class EffectHost;
class EffectAttachmentSystem;
struct EffectSlot;
struct ByteBuffer;

// A cursor over bytes that knows its end: a read past the end fails, reads 0 and stays failed.
struct ByteReader {
    const uint8_t* data = nullptr;
    int32_t position = 0;
    int32_t end = 0;
    bool failed = false;

    bool take(void* out, int32_t n);
    int32_t read_i32();
    uint8_t read_u8();
    float read_f32();
    void skip(int32_t n);
    // An int32 length n and n bytes interned into `name` (its old name released); a length
    // beyond the data fails and leaves `name` as it was.
    void read_name(NameHandle** name);
};

constexpr int32_t kEffectFrameSlotCount = 1024;
constexpr int32_t kEffectFrameEmptySize = 4 + kEffectFrameSlotCount * 5;
constexpr int32_t kEffectFrameSlotFixedSize = 84;

// The bytes one frame of the host's slots takes.
uint32_t effect_frame_size(const EffectHost* host);
// Appends a frame at the buffer's size, growing the buffer first; false when it cannot grow.
bool effect_write_frame(EffectHost* host, ByteBuffer* buffer);

class EffectReplayWriter : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;
    EffectAttachmentSystem* system = nullptr;
    bool write_frame(ByteBuffer* buffer, void*, void*);
};

class EffectReplayReader : public NamedTargetRefEx {
public:
    using NamedTargetRefEx::NamedTargetRefEx;
    EffectAttachmentSystem* system() const { return reinterpret_cast<EffectAttachmentSystem*>(words[1]); }
    void set_system(EffectAttachmentSystem* s) { words[1] = reinterpret_cast<uint64_t>(s); }

    // Sets the host's slots to the blend by t of the previous frame P and the next frame N.
    void read_frames(ByteReader* previous, void*, ByteReader* next, void*, float t);
    bool begin_playback();
    void end_playback();
    float number() const { return 1.0f; }
    int32_t mapped_count() const { return static_cast<int32_t>(slot_map_.size()); }
    EffectSlot* mapped(int32_t slot_number) const {
        auto it = slot_map_.find(slot_number);
        return it == slot_map_.end() ? nullptr : it->second;
    }

private:
    EffectHost* host() const;
    std::unordered_map<int32_t, EffectSlot*> slot_map_;
};

// Blends two 4x4 row matrices: rotation by slerp, translation and per-row scale linearly.
void effect_blend_transform(const float a[16], const float b[16], float t, float out[16]);
