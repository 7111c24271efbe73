/*
 * Turns an animation data file into per-frame joint rotations and translations, a clip table and
 * event maps. bake_animation_data reads joint names and clips first, then measures the frames of
 * both sections, and fills the clip table before bake_frames runs, because the table decides which
 * frames are written. Copies of the bounded reader keep separate positions, so later parts of the
 * file can be measured before earlier ones are consumed. The event maps are read last.
 * write_animation_file produces the same layout, so the two sides have to change together.
 */
#include "anim/models/baked_clips.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/models/instance_blob.h"
#include "render/pose.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/vector_math.h"

namespace {

constexpr int32_t kFirstSearchableJoint = 0;

// The rotation of rows 0 to 2 of a row-vector matrix by the trace method, normalised.
void quat_of_rows(const float* m, float* q) {
    quat_from_matrix(q, m);
    const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // A zero quaternion stays zero instead of dividing by zero.
    const float inv = n > 0 ? 1.0f / std::sqrt(n) : 0.0f;
    for (int i = 0; i < 4; ++i) q[i] *= inv;
}

// A length-prefixed, zero-terminated name; empty when it does not fit or is too long (its bytes
// are skipped when they fit).
std::string read_name(BoundedReader& r) {
    const int64_t start = r.pos;
    const int32_t length = r.read_i32();
    // An unmoved position means the length field itself did not fit. The extra byte is the
    // terminator: a name of length 3 takes 4 + 3 + 1 = 8 bytes.
    if (r.pos == start || length < 0 || !r.fits(static_cast<int64_t>(length) + 1)) return {};
    std::string s(reinterpret_cast<const char*>(r.data + r.pos), static_cast<size_t>(length));
    r.skip(static_cast<int64_t>(length) + 1);
    // Tested after the skip, so the field behind an overlong name is still read from its right
    // place.
    if (length > kMaxClipNameLength) return {};
    return s;
}

void align16(BoundedReader& r) {
    // Position 20 gives a pad of 12 and moves to 32; position 32 gives 0 and stays.
    const int64_t pad = (16 - (r.pos & 15)) & 15;
    if (!r.skip(pad)) r.pos = r.size;
}

// Bytes left from the reader's position (0 when past the end).
int64_t left(const BoundedReader& r) { return r.pos < r.size ? r.size - r.pos : 0; }

void read_pose(BoundedReader& r, float* q, float* t) {
    for (int i = 0; i < 4; ++i) q[i] = r.read_f32();
    for (int i = 0; i < 3; ++i) t[i] = r.read_f32();
    // The file's eighth float is read and dropped to keep the 32-byte stride.
    r.read_f32();
    t[3] = 1.0f;
}

// Bakes `frames` frames from the reader into elements from frame `base` on; only the frames that
// `covered` marks are written.
void bake_frames(BoundedReader& r, int32_t frames, int32_t base, const std::vector<int16_t>& joint_of, const unsigned char* bind,
                 const std::vector<uint8_t>& covered, BakedClips& out) {
    const int32_t S = out.joint_count;
    for (int32_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < joint_of.size(); ++i) {
            float q[4], t[4], m[16];
            // Read before the test below, because skipped poses must still move the reader on by
            // 32 bytes.
            read_pose(r, q, t);
            const int32_t j = joint_of[i];
            if (j < kFirstSearchableJoint || j >= S || !covered[static_cast<size_t>(base + f)]) continue;
            mat4_from_quat_translation(m, q, t);
            if (const float* b = BindMatrixBlock::find(bind, j)) mat4_product(m, b, m);  // the bind matrix first
            // With S = 20, base = 100, f = 2 and j = 5 this is element 102 x 20 + 5 = 2045. If two
            // file joints map to the same skeleton joint, the later one overwrites the earlier.
            BakedElement& e = out.elements[static_cast<size_t>(base + f) * S + j];
            quat_of_rows(m, e.rotation);
            e.translation[0] = m[12];
            e.translation[1] = m[13];
            e.translation[2] = m[14];
            e.translation[3] = 1.0f;
        }
    }
}

BakedClipEntry* put_clip(HeapIntHashMap& map, int32_t key, const std::string& name, int32_t first, int32_t end, bool looping) {
    bool found = false;
    const int32_t slot = map.find_or_insert(&key, &found);
    if (slot < 0 || slot >= map.capacity()) return nullptr;
    auto* e = reinterpret_cast<BakedClipEntry*>(map.slot(slot));
    // A repeated key replaces the old clip; its name reference has to be released before the
    // memset wipes the pointer.
    if (found) name_release(e->name);
    std::memset(e, 0, sizeof *e);
    e->key = key;
    e->first_frame = first;
    e->end_frame = end;
    e->looping = looping ? 1 : 0;
    e->name = StringPool::instance().intern(name.c_str());
    e->name_hash = static_cast<int32_t>(hash_name_lower32(name.c_str()));
    return e;
}

// Marks the part of [first, end) that lies within [lo, hi): -5 to 10 against 0 to 8 marks frames 0
// to 7. An end at or before first marks nothing.
void mark(std::vector<uint8_t>& covered, int32_t first, int32_t end, int32_t lo, int32_t hi) {
    for (int32_t f = std::max(first, lo); f < end && f < hi; ++f) covered[static_cast<size_t>(f)] = 1;
}

void read_clip_events(BoundedReader& r, BakedClipTables& tables) {
    int32_t count = r.read_i32();
    // A map header takes 12 bytes, so 100 bytes left allow at most 8 maps, whatever count the file
    // states. This bounds the reserve below.
    count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, left(r) / 12));
    tables.clip_events.reserve(std::max(count, 1));
    for (int32_t m = 0; m < count && r.fits(12); ++m) {
        int32_t key = r.read_i32();
        int32_t targets = r.read_i32();
        const int32_t value = r.read_i32();
        targets = static_cast<int32_t>(std::clamp<int64_t>(targets, 0, left(r) / 8));
        bool found = false;
        const int32_t slot = tables.clip_events.find_or_insert(&key, &found);
        if (slot < 0 || slot >= tables.clip_events.capacity()) return;
        // Stays valid through this pass, since only the inner map takes insertions until the next
        // key is read.
        auto* map = reinterpret_cast<ClipEventMap*>(tables.clip_events.slot(slot));
        if (!found) {
            std::memset(map, 0, sizeof *map);
            map->key = key;
            map->targets.init(-1, -1, sizeof(ClipEventTarget));
        } else {
            // A repeated clip key starts over: the event arrays are owned by the target slots and
            // must be released before clear drops those slots.
            for (int32_t i = 0; i < map->targets.capacity(); ++i)
                if (map->targets.is_live(i)) reinterpret_cast<ClipEventTarget*>(map->targets.slot(i))->events.release();
            map->targets.clear();
        }
        map->value = value;
        map->targets.reserve(std::max(targets, 1));
        for (int32_t t = 0; t < targets && r.fits(8); ++t) {
            int32_t target_key = r.read_i32();
            int64_t events = r.read_u32();
            events = std::min<int64_t>(events, left(r) / 16);
            bool had = false;
            const int32_t ts = map->targets.find_or_insert(&target_key, &had);
            if (ts < 0 || ts >= map->targets.capacity()) return;
            auto* target = reinterpret_cast<ClipEventTarget*>(map->targets.slot(ts));
            if (!had) {
                target->target_key = target_key;
                target->reserved = 0;
                target->events.init(-1);
            } else {
                // A target key repeated within one map keeps its array storage but drops the
                // earlier events, so the last list wins.
                target->events.count = 0;
            }
            for (int64_t e = 0; e < events; ++e) {
                BakedClipEvent ev;
                ev.word0 = r.read_i32();
                ev.transition_clip_key = r.read_i32();
                ev.frame = r.read_i32();
                ev.word3 = r.read_i32();
                target->events.push(ev);
            }
        }
    }
}

}  // namespace

BakedClipTables::BakedClipTables() {
    clip_map.init(-1, -1, sizeof(BakedClipEntry));
    clip_events.init(-1, -1, sizeof(ClipEventMap));
}

BakedClipTables::~BakedClipTables() { release(); }

// Frees from the inside out, since names, event arrays and inner maps are reached through the
// outer slots. The destructor calls this again after an explicit release, so a released map must
// report no live slots.
void BakedClipTables::release() {
    for (int32_t i = 0; i < clip_map.capacity(); ++i)
        if (clip_map.is_live(i)) name_release(reinterpret_cast<BakedClipEntry*>(clip_map.slot(i))->name);
    clip_map.release();
    for (int32_t i = 0; i < clip_events.capacity(); ++i) {
        if (!clip_events.is_live(i)) continue;
        auto* map = reinterpret_cast<ClipEventMap*>(clip_events.slot(i));
        for (int32_t t = 0; t < map->targets.capacity(); ++t)
            if (map->targets.is_live(t)) reinterpret_cast<ClipEventTarget*>(map->targets.slot(t))->events.release();
        map->targets.release();
    }
    clip_events.release();
    extra_clip_count = 0;
}

const BakedClipEntry* BakedClipTables::find_clip(int32_t key) const {
    const int32_t i = clip_map.find(key);
    return i < clip_map.capacity() ? reinterpret_cast<const BakedClipEntry*>(clip_map.slot(i)) : nullptr;
}

const ClipEventMap* BakedClipTables::find_events(int32_t clip_key) const {
    const int32_t i = clip_events.find(clip_key);
    return i < clip_events.capacity() ? reinterpret_cast<const ClipEventMap*>(clip_events.slot(i)) : nullptr;
}

unsigned char* BindMatrixBlock::create(const std::vector<int16_t>& joints, const std::vector<const float*>& matrices) {
    const int32_t n = static_cast<int32_t>(joints.size());
    // Rounds the end of the index list up to 64: 10 joints end at 24 and give 64, 31 end at 66 and
    // give 128. find repeats this formula, so both must change together.
    const size_t matrix_offset = (4 + 2 * static_cast<size_t>(n) + 63) & ~size_t(63);
    auto* block = static_cast<unsigned char*>(engine_heap().allocate(matrix_offset + 64 * static_cast<size_t>(n), 64));
    if (!block) return nullptr;
    std::memcpy(block, &n, 4);
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(block + 4 + 2 * i, &joints[static_cast<size_t>(i)], 2);
        std::memcpy(block + matrix_offset + 64 * static_cast<size_t>(i), matrices[static_cast<size_t>(i)], 64);
    }
    return block;
}

void BindMatrixBlock::free(unsigned char* block) { engine_heap().free(block); }

const float* BindMatrixBlock::find(const unsigned char* block, int32_t joint) {
    if (!block) return nullptr;
    int32_t n;
    std::memcpy(&n, block, 4);
    const auto* joints = reinterpret_cast<const int16_t*>(block + 4);
    // Lower-bound search: lo ends at the first listed joint not below the wanted one, or at n when
    // there is none.
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (joints[mid] < joint) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= n || joints[lo] != joint) return nullptr;
    const size_t matrix_offset = (4 + 2 * static_cast<size_t>(n) + 63) & ~size_t(63);
    return reinterpret_cast<const float*>(block + matrix_offset + 64 * static_cast<size_t>(lo));
}

int64_t bake_animation_data(const unsigned char* data, int64_t size, const Pose* skeleton, const unsigned char* bind,
                            BakedClipTables& tables, BakedClips& out) {
    BoundedReader r{data, data ? size : 0};
    const int32_t J = std::max(r.read_i32(), 0);
    const int32_t C = std::max(r.read_i32(), 0);
    const int32_t F = std::max(r.read_i32(), 0);
    const int32_t S = skeleton ? skeleton->joint_count : 0;
    // Joint names cost at least 5 bytes each and clips 17; larger counts cannot be in the file.
    std::vector<int16_t> joint_of;
    for (int32_t i = 0; i < J && i < left(r) / 5 + 1; ++i) {
        const std::string name = read_name(r);
        // Unmatched joints are pushed as well, to keep joint_of parallel to the pose columns of
        // the file.
        joint_of.push_back(skeleton && !name.empty() ? skeleton->find_joint(name.c_str()) : kInvalidJoint);
    }
    struct FileClip {
        std::string name;
        int32_t first, end, loop;
    };
    std::vector<FileClip> clips;
    for (int32_t c = 0; c < C && c < left(r) / 17 + 1; ++c) {
        FileClip clip;
        clip.name = read_name(r);
        if (!r.fits(12)) {
            // A clip cut off before its range keeps its name with the empty range 0 to 0, which
            // marks no frames.
            clips.push_back({clip.name, 0, 0, 0});
            continue;
        }
        clip.first = r.read_i32();
        clip.end = r.read_i32();
        clip.loop = r.read_i32();
        clips.push_back(clip);
    }
    align16(r);
    const int64_t frame_bytes = 32 * static_cast<int64_t>(joint_of.size());
    // Counts whole frames present: with 50 joints a frame is 1600 bytes, so 4000 bytes left give 2
    // frames. Without joints a frame has no bytes and the stated count stands.
    const int32_t frames1 = frame_bytes > 0 ? static_cast<int32_t>(std::min<int64_t>(F, left(r) / frame_bytes)) : F;
    // Section 2 header lies after the frames the header promises.
    BoundedReader r2 = r;
    // If the promised frames are cut short, section two reads as empty.
    if (!r2.skip(frame_bytes * F)) r2.pos = r2.size;
    const int32_t C2 = static_cast<int32_t>(std::clamp<int64_t>(r2.read_i32(), 0, left(r2) / 12));
    int32_t F2 = std::max(r2.read_i32(), 0);
    const int64_t extra_start = r2.pos;
    // r3 runs ahead over the extra clip table to the extra frames, whose number is needed before
    // the table itself is read through r2.
    BoundedReader r3 = r2;
    r3.skip(12 * static_cast<int64_t>(C2));
    align16(r3);
    F2 = frame_bytes > 0 ? static_cast<int32_t>(std::min<int64_t>(F2, left(r3) / frame_bytes)) : F2;
    r2.pos = extra_start;
    // Instances carry 16-bit frames: no more frames are baked than they can address.
    const int32_t F_baked = std::min(frames1, kMaxBakedFrames);
    // Section one has priority: 30000 frames there leave room for 2767 extra ones.
    F2 = std::min(F2, kMaxBakedFrames - F_baked);

    out.joint_count = S;
    out.frame_total = F_baked + F2;
    out.elements.assign(static_cast<size_t>(out.frame_total) * static_cast<size_t>(S), kBakedDefault);
    tables.clip_map.reserve(std::max<int32_t>(static_cast<int32_t>(clips.size()) + C2, 1));
    std::vector<uint8_t> covered(static_cast<size_t>(out.frame_total), 0);
    for (const FileClip& c : clips)
        put_clip(tables.clip_map, static_cast<int32_t>(hash_name_lower32(c.name.c_str())), c.name, c.first, c.end, c.loop == 1);
    // Section 2: extra clips keyed by their clip key, frames after the first F.
    for (int32_t c = 0; c < C2; ++c) {
        // The file numbers extra frames from 0; adding F = 120 turns 0 to 30 into 120 to 150. The
        // sum is made in 64 bits and clamped, so it cannot overflow.
        const int32_t first = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r2.read_i32()} + F, INT32_MIN, INT32_MAX));
        const int32_t end = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r2.read_i32()} + F, INT32_MIN, INT32_MAX));
        const int32_t key = r2.read_i32();
        const std::string name = "extra_clip_" + std::to_string(c);
        put_clip(tables.clip_map, key, name, first, end, true);
    }
    tables.extra_clip_count = C2;
    // Only the frames of the clips the table keeps are baked (a replaced clip's range is not).
    for (int32_t i = 0; i < tables.clip_map.capacity(); ++i) {
        if (!tables.clip_map.is_live(i)) continue;
        const auto* e = reinterpret_cast<const BakedClipEntry*>(tables.clip_map.slot(i));
        mark(covered, e->first_frame, e->end_frame, 0, out.frame_total);
    }
    bake_frames(r, F_baked, 0, joint_of, bind, covered, out);
    // Extra frames are stored from F on, matching the shift given to their clips. The test also
    // keeps the index in bounds: when F_baked equals F, F + F2 is exactly frame_total.
    if (F_baked == F) bake_frames(r3, F2, F, joint_of, bind, covered, out);
    const int64_t section2_end = r3.pos;
    read_clip_events(r3, tables);
    return section2_end;
}

std::vector<unsigned char> write_animation_file(const AnimationFile& file) {
    std::vector<unsigned char> out;
    auto i32 = [&](int32_t v) {
        // Lowest byte first: 258 is written as 2, 1, 0, 0. The unsigned cast lets negative values
        // shift without sign extension.
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * b)));
    };
    auto name = [&](const std::string& s) {
        i32(static_cast<int32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    };
    auto pad = [&] { while (out.size() % 16) out.push_back(0); };
    auto raw = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n); };
    const size_t J = file.joints.size();
    i32(static_cast<int32_t>(J));
    i32(static_cast<int32_t>(file.clips.size()));
    // The header stores frames, not poses: 60 poses for 20 joints give 3. The poses must form
    // whole frames, since the raw write below copies the full array.
    i32(J ? static_cast<int32_t>(file.poses.size() / J) : 0);
    for (const auto& j : file.joints) name(j);
    for (const auto& c : file.clips) {
        name(c.name);
        i32(c.first_frame);
        i32(c.end_frame);
        i32(c.loop_flag);
    }
    pad();
    raw(file.poses.data(), file.poses.size() * 32);
    i32(static_cast<int32_t>(file.extra_clips.size()));
    i32(J ? static_cast<int32_t>(file.extra_poses.size() / J) : 0);
    for (const auto& c : file.extra_clips) {
        i32(c.first_frame);
        i32(c.end_frame);
        i32(c.clip_key);
    }
    pad();
    raw(file.extra_poses.data(), file.extra_poses.size() * 32);
    i32(static_cast<int32_t>(file.event_maps.size()));
    for (const auto& m : file.event_maps) {
        i32(m.clip_key);
        i32(static_cast<int32_t>(m.targets.size()));
        i32(m.value);
        for (const auto& t : m.targets) {
            i32(static_cast<int32_t>(t.target_key));
            i32(static_cast<int32_t>(t.events.size()));
            raw(t.events.data(), t.events.size() * 16);
        }
    }
    return out;
}
