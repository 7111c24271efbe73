// Effect replay frames: writing the host's slots and playing two frames back blended.
#include "effects/integration/effect_replay.h"

#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/integration/effect_attachments.h"
#include "effects/runtime/effect_host.h"
#include "records/record_database.h"
#include "script/binding/transforms.h"
#include "script/binding/vector_math.h"

// ---- ByteReader

bool ByteReader::take(void* out, int32_t n) {
    // Comparing end - position with n avoids the overflow that position + n could cause. At
    // position 10 with end 12, a 4-byte read finds 2 < 4, sets failed, zeroes the output and
    // leaves position at 10. The flag is never cleared here, so later reads give zeros too and a
    // caller may check it once after several reads.
    if (failed || n < 0 || position < 0 || position > end || end - position < n) {
        failed = true;
        if (out && n > 0) std::memset(out, 0, static_cast<size_t>(n));
        return false;
    }
    if (out && n > 0) std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return true;
}
int32_t ByteReader::read_i32() {
    int32_t v = 0;
    take(&v, 4);
    return v;
}
uint8_t ByteReader::read_u8() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
}
float ByteReader::read_f32() {
    float v = 0;
    take(&v, 4);
    return v;
}
void ByteReader::skip(int32_t n) { take(nullptr, n); }

// Swaps the caller's handle for the newly interned one and releases the old reference, so *name
// must hold a valid handle on entry. A bad length leaves *name as it was, still owned by the
// caller.
void ByteReader::read_name(NameHandle** name) {
    const int32_t n = read_i32();
    if (failed || n < 0 || end - position < n) {
        failed = true;
        return;
    }
    NameHandle* fresh = StringPool::instance().intern(reinterpret_cast<const char*>(data + position), static_cast<uint32_t>(n));
    position += n;
    name_release(*name);
    *name = fresh;
}

// ---- writing

namespace {

// The size count and the writer share this test, so they agree on which slots carry a full record.
bool slot_present(const EffectSlot& s) { return !s.free && s.effect; }

void put(uint8_t*& p, const void* v, size_t n) {
    std::memcpy(p, v, n);
    p += n;
}
void put_i32(uint8_t*& p, int32_t v) { put(p, &v, 4); }

}  // namespace

// Must match what effect_write_frame puts, byte for byte: 4 for the count, 5 for each slot, and
// for a present slot 84 more plus its name, so a 10-character name adds 94.
uint32_t effect_frame_size(const EffectHost* host) {
    uint32_t n = kEffectFrameEmptySize;
    for (int32_t i = 0; i < EffectHost::kSlotCount; ++i) {
        const EffectSlot& s = host->slot(i);
        if (slot_present(s)) n += kEffectFrameSlotFixedSize + static_cast<uint32_t>(s.name ? s.name->length() : 0);
    }
    return n;
}

bool effect_write_frame(EffectHost* host, ByteBuffer* buffer) {
    if (!host || !buffer) return false;
    const uint32_t start = buffer->size;
    const uint32_t n = effect_frame_size(host);
    // The first test keeps start + n from wrapping. The write pointer is taken only after the
    // resize, so it points into the resized storage.
    if (start > UINT32_MAX - n || !buffer->resize(start + n)) return false;
    uint8_t* p = buffer->data + start;
    // The reader loops by this count, while the records follow kSlotCount, so the two constants
    // must agree.
    put_i32(p, kEffectFrameSlotCount);
    EffectManager* m = host->manager();
    for (int32_t i = 0; i < EffectHost::kSlotCount; ++i) {
        const EffectSlot& s = host->slot(i);
        const uint8_t present = slot_present(s) ? 1 : 0;
        put(p, &present, 1);
        // Slot numbers start at 1, and the reader uses them as its map keys. An empty slot's
        // record ends here.
        put_i32(p, i + 1);
        if (!present) continue;
        put_i32(p, s.random_tag);
        put_i32(p, s.handle);
        const int32_t len = s.name ? static_cast<int32_t>(s.name->length()) : 0;
        put_i32(p, len);
        if (len) put(p, s.name->c_str(), static_cast<size_t>(len));
        uint8_t colour[4] = {255, 255, 255, 255};
        uint8_t has_colour = 0;
        float time = 0.0f;
        if (s.handle >= 0 && m) {
            has_colour = m->get_colour_rgba(s.handle, colour) ? 1 : 0;
            // Keeps the stored bytes white whatever the failed call left in the array; the record
            // has its full length either way.
            if (!has_colour) colour[0] = colour[1] = colour[2] = 255;
            time = m->get_time(s.handle);
        }
        put(p, &has_colour, 1);
        put(p, colour, 3);
        put(p, s.transform, 64);
        put(p, &time, 4);
    }
    return true;
}

bool EffectReplayWriter::write_frame(ByteBuffer* buffer, void*, void*) {
    if (system && system->host()) effect_write_frame(system->host(), buffer);
    return true;
}

// ---- blending

void effect_blend_transform(const float a[16], const float b[16], float t, float out[16]) {
    // Rotation, translation and per-row scale of each; a row too short to normalise has scale 0
    // and keeps its unit axis.
    const QuatTransform da = QuatTransform::from_matrix(a), db = QuatTransform::from_matrix(b);
    float q[4], tr[3], sc[3];
    quat_slerp(q, da.rotation, db.rotation, t);
    for (int k = 0; k < 3; ++k) {
        tr[k] = da.translation[k] + (db.translation[k] - da.translation[k]) * t;
        sc[k] = da.scale[k] + (db.scale[k] - da.scale[k]) * t;
    }
    mat4_from_quat_translation(out, q, tr);
    // Puts back the blended scale, one factor per row: scales 1 and 3 at t = 0.5 give 2. Row 3 is
    // left as built.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] *= sc[r];
}

// ---- reading

EffectHost* EffectReplayReader::host() const { return system() ? system()->host() : nullptr; }

// Walks both frames in step, slot by slot. The earlier frame decides which slots exist and what
// they play; the later one only supplies a transform and time to blend towards.
void EffectReplayReader::read_frames(ByteReader* p, void*, ByteReader* n, void*, float t) {
    EffectHost* h = host();
    if (!h || !p || !n) return;
    const int32_t count = p->read_i32();
    n->skip(4);
    // Both names start with a reference of their own because read_name releases the handle it
    // replaces; the last ones are released after the loop.
    NameHandle* name = name_add_ref(StringPool::instance().empty());
    NameHandle* next_name = name_add_ref(StringPool::instance().empty());
    for (int32_t i = 0; i < count && !p->failed; ++i) {
        const bool present = p->read_u8() != 0;
        const int32_t number = p->read_i32();
        int32_t handle = -1;
        uint8_t has_colour = 0, rgb[3] = {255, 255, 255};
        float a[16] = {}, t1 = 0.0f;
        if (present) {
            p->skip(4);
            handle = p->read_i32();
            p->read_name(&name);
            has_colour = p->read_u8();
            p->take(rgb, 3);
            p->take(a, 64);
            t1 = p->read_f32();
        }
        bool next_present = !n->failed && n->read_u8() != 0;
        n->skip(4);
        float b[16] = {}, t2 = 0.0f;
        // The later record is consumed even when the earlier slot is empty, or the two readers
        // would drift apart. Its name is read only to step over its variable length.
        if (next_present) {
            n->skip(8);
            n->read_name(&next_name);
            n->skip(4);
            n->take(b, 64);
            t2 = n->read_f32();
        }
        // A short frame stops the read; the slots not reached stay as they are.
        if (p->failed) break;
        // A later frame that ends inside a record leaves zeros in b and t2, so it is dropped and
        // the earlier values are used unblended.
        if (n->failed) next_present = false;

        auto it = slot_map_.find(number);
        EffectSlot* slot = it == slot_map_.end() ? nullptr : it->second;
        // The recorded handle only tells whether the slot was playing; calls to the manager use
        // the live slot's own handle.
        if (!present || handle < 0) {
            if (slot) {
                slot_map_.erase(it);
                h->release_slot(slot);
            }
            continue;
        }
        if (!slot) {
            // A name the cache does not hold is skipped.
            slot = h->acquire_slot(name);
            if (!slot) continue;
            slot_map_[number] = slot;
            slot->play();
        }
        // Time is blended only when it moves forward: 1.0 and 2.0 at t = 0.25 give 1.25. If the
        // later time is lower, as after a restart, t1 is held instead of running backwards.
        const float w = next_present && t1 < t2 ? t1 + (t2 - t1) * t : t1;
        float m[16];
        if (next_present) effect_blend_transform(a, b, t, m);
        else std::memcpy(m, a, sizeof m);
        slot->set_transform(m);
        if (!slot->playing()) slot->play();
        // Playing is tested again because the play just requested may not have started.
        if (has_colour && slot->playing()) h->manager()->set_colour_rgba(slot->handle, rgb[0], rgb[1], rgb[2], 255);
        if (slot->playing()) h->manager()->set_time(slot->handle, w, 1.0f);
    }
    name_release(name);
    name_release(next_name);
    // A zero step runs the manager without adding to the times set above.
    if (h->enabled()) h->manager()->update(0.0f);
}

bool EffectReplayReader::begin_playback() {
    if (EffectHost* h = host()) {
        // Clears the live plays and stops the host's own updates, so that the frames alone drive
        // time until end_playback turns updates on again.
        h->remove_all_now();
        h->set_update_enabled(false);
    }
    return false;
}

void EffectReplayReader::end_playback() {
    EffectHost* h = host();
    for (auto& [number, slot] : slot_map_)
        if (h) h->release_slot(slot);
    // The released slots must not stay in the map, where a later playback would take them for its
    // own.
    slot_map_.clear();
    if (h) h->set_update_enabled(true);
    words[0] = 0;
}
