/*
 * Builds tracking records from a source of named sub-items and fits candidates against them. Both
 * build functions first flatten their source into SourceItem entries; build_items then appends a
 * record for each, asks a TrackingPoser for key times and poses, and packs samples, averages and a
 * volume. The steps inside a record depend on each other: averages read packed sample positions,
 * and the volume reads the packed average. Samples and records hold references to pooled names,
 * which clearing the list gives back. For candidates, fill_tracking_candidate comes before
 * test_tracking_candidate, which needs the name it sets.
 */
#include "game/sim/plan/tracking_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "anim/clip_library.h"
#include "anim/clip_services.h"
#include "game/bindings/clip_ref.h"
#include "game/bindings/instance_pool.h"
#include "game/data/tags/tag_registry.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/action_eval.h"
#include "script/binding/hash.h"
#include "script/hosting/data_blob.h"
#include "script/binding/heap.h"
#include "script/binding/name_handle.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/tick_time.h"
#include "script/modules/clip_tables.h"
#include "script/modules/key_joints.h"

namespace {

// Both limits are compared with squared lengths, so 1e-12 stands for a length of one millionth.
constexpr float kGroundEpsilon = 1e-12f;
constexpr float kTrackingDistanceEpsilon = 1e-12f;

// Rotates without building a matrix and expects a unit quaternion; any other length would scale
// the result by its square. A quarter turn about y, (0, 0.7071, 0, 0.7071), takes +z to +x: c
// becomes (0.7071, 0, 0.7071), and the last two terms (0.5, 0, 0.5) and (0.5, 0, -0.5) add up to
// (1, 0, 0).
Float4 rotate(const float q[4], const Float4& v) {
    const Float4 u{q[0], q[1], q[2], 0.0f};
    const float w = q[3];
    const Float4 c = v * w + cross3(u, v);
    return u * dot3(u, v) + c * w + cross3(u, c);
}

// The ground heading the rotation turns the forward axis into, unit length; +z when flat.
void ground_heading(const float q[4], float out[2]) {
    const Float4 f = rotate(q, Float4{kTrackingForward[0], kTrackingForward[1], kTrackingForward[2], 0.0f});
    const float sq = f.x * f.x + f.z * f.z;
    // Reached when the turned axis points straight up or down. The negated test also sends a NaN
    // to the +z fallback instead of on to the division.
    if (!(sq > kGroundEpsilon)) {
        out[0] = 0.0f, out[1] = 1.0f;
        return;
    }
    const float inv = 1.0f / std::sqrt(sq);
    out[0] = f.x * inv, out[1] = f.z * inv;
}

// Values outside 0 to 1 saturate at the end codes, and the cast drops the fraction instead of
// rounding.
uint8_t code_byte(float unit) { return static_cast<uint8_t>(clamp_number(unit, 0.0f, 1.0f) * kCodeScale); }

Float4 decode_scaled(uint32_t word, float scale) {
    float v[4];
    PackedVector::decode_one(word, v);
    return {v[0] * scale, v[1] * scale, v[2] * scale, 0.0f};
}

// ---- The source blob: words at checked offsets.
struct BlobView {
    const uint8_t* data;
    size_t size;

    // The first test must come first, since size - offset would wrap for an offset past the end.
    // With 10 bytes, offset 6 is the last that fits a word.
    bool word(size_t offset, uint32_t* out) const {
        if (offset > size || size - offset < 4) return false;
        std::memcpy(out, data + offset, 4);
        return true;
    }
    // Does no bounds check, so use it only for offsets that word or table has already accepted.
    // The memcpy allows offsets that are not aligned.
    uint32_t at(size_t offset) const {
        uint32_t v;
        std::memcpy(&v, data + offset, 4);
        return v;
    }
    // A table of `count` words after a count word at `offset`; false when it does not fit.
    bool table(size_t offset, uint32_t* count) const {
        if (!word(offset, count)) return false;
        // Divides the room left instead of multiplying the count, so a huge count cannot overflow
        // its way past the test. In 16 bytes, a table at offset 4 has 8 bytes after its count and
        // so holds at most 2 words.
        return (size - offset - 4) / 4 >= *count;
    }
    // The terminator must lie inside the blob, because text_at hands out a plain C string that
    // readers follow to its end.
    bool text(uint32_t offset) const {
        if (offset >= size) return false;
        return std::memchr(data + offset, 0, size - offset) != nullptr;
    }
    const char* text_at(uint32_t offset) const { return reinterpret_cast<const char*>(data + offset); }
};

constexpr size_t kSubItemWords = 7;  // name, five lists, sample count

// A sample is a clip name offset, a count and that many child name offsets. Offset 0 means no name
// and is accepted; any other must lead to terminated text.
bool validate_sample(const BlobView& b, uint32_t at) {
    uint32_t clip, children;
    if (!b.word(at, &clip) || (clip && !b.text(clip)) || !b.table(at + 4, &children)) return false;
    for (uint32_t k = 0; k < children; ++k) {
        const uint32_t name = b.at(at + 8 + 4 * size_t{k});
        if (name && !b.text(name)) return false;
    }
    return true;
}

bool validate_sub_item(const BlobView& b, uint32_t at) {
    // The seven words span 28 bytes: the name at 0, the lists at 4 to 20 and the sample count at
    // 24. This test is what allows the unchecked reads below.
    if (at > b.size || (b.size - at) / 4 < kSubItemWords) return false;
    if (!b.text(b.at(at))) return false;
    for (size_t k = 0; k < 5; ++k) {
        const uint32_t list = b.at(at + 4 + 4 * k);
        // Offset 0 stands for an empty list; mask_from_list turns it into an empty mask.
        if (!list) continue;
        uint32_t n;
        if (!b.table(list, &n)) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!b.text(b.at(list + 4 + 4 * size_t{i}))) return false;
    }
    uint32_t samples;
    if (!b.table(at + 24, &samples)) return false;
    for (uint32_t i = 0; i < samples; ++i)
        if (!validate_sample(b, b.at(at + 28 + 4 * size_t{i}))) return false;
    return true;
}

void mask_from_list(const BlobView& b, uint32_t list, Mask128* mask) {
    *mask = Mask128{};
    if (!list) return;
    for (uint32_t i = 0, n = b.at(list); i < n; ++i) {
        // A tag the registry does not know has a negative bit and is skipped, so it leaves no
        // trace in the mask.
        const int32_t bit = TagRegistry::bit_of(NameArg(b.text_at(b.at(list + 4 + 4 * size_t{i}))));
        if (bit >= 0) *mask = *mask | Mask128::bit(static_cast<uint32_t>(bit));
    }
}

// Gives back the pool references of the record but not the record's memory. The entries keep their
// old pointers, so it is the zeroed count that stops a second call from releasing them again.
void release_record(TrackingRecord* r) {
    for (int32_t i = 0, n = tracking_sample_count(*r); i < n; ++i) {
        TrackingSample s = tracking_sample(*r, i);
        if (s.clip) name_release(const_cast<NameHandle*>(s.clip));
    }
    r->entries.count = 0;
    name_release_and_clear(r->name);
}

}  // namespace

// ---- Samples.

int32_t tracking_sample_count(const TrackingRecord& r) {
    // The stored count is bounded here so that loops over the samples stay inside the array: -1
    // reads as 0, and anything above the capacity as the capacity.
    return std::clamp(r.entries.count, 0, kTrackingSampleCapacity);
}

// Returns a copy without checking i. A caller that changes the sample has to write it back, as
// build_items does.
TrackingSample tracking_sample(const TrackingRecord& r, int32_t i) { return r.entries.items[i]; }

// On success the record takes over the clip reference held by the sample. On false the caller
// still owns it and must release it.
bool append_tracking_sample(TrackingRecord* r, const TrackingSample& s) {
    const int32_t n = tracking_sample_count(*r);
    if (n >= kTrackingSampleCapacity) return false;
    r->entries.items[n] = s;
    r->entries.count = n + 1;
    return true;
}

Float4 tracking_sample_position(const TrackingSample& s) { return decode_scaled(s.packed_position, kSamplePositionScale); }

Float4 tracking_average(const TrackingRecord& r, int32_t kind) {
    // The scale has to be the one build_items encodes the averages with; it is a different
    // constant from that of the sample positions.
    return decode_scaled(kind == 0 ? r.direction_a : r.direction_b, kAveragePositionScale);
}

// The leading colons pick the free function; without them the member would call itself.
int32_t LibraryRigPoser::name_lookup_flag(const char* clip) const { return ::name_lookup_flag(library_, clip) ? 1 : 0; }

float LibraryRigPoser::key_time(const char* clip) const {
    // Starts at 0, so without a library the key time is the start of the clip.
    float t = 0.0f;
    if (library_) library_->event_time(clip, kTrackingKeyEvent, &t);
    return t;
}

bool LibraryRigPoser::has_clip(const char* clip) const { return library_ && clip && library_->clip_by_name(clip); }

// Places the marker on the clip's root motion. On false the outputs stay untouched, and callers
// count on that by presetting them to the origin and the identity rotation.
bool LibraryRigPoser::pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const {
    const AnimClip* record = library_ && clip ? library_->clip_by_name(clip) : nullptr;
    if (!record) return false;
    float root[4];
    AnimClip::sample_root(record, seconds, root);
    QuatTransform r = QuatTransform::identity();
    // The root's fourth value is a turn about y in radians, so half of it goes into the y and w
    // parts of the quaternion while x and z stay 0. A turn of pi gives (0, 1, 0, 0).
    r.rotation[1] = std::sin(0.5f * root[3]);
    r.rotation[3] = std::cos(0.5f * root[3]);
    for (int k = 0; k < 3; ++k) r.translation[k] = root[k];
    const QuatTransform m = QuatTransform::compose(r, marker_);
    for (int k = 0; k < 3; ++k) position[k] = m.translation[k];
    position[3] = 0.0f;
    for (int k = 0; k < 4; ++k) rotation[k] = m.rotation[k];
    return true;
}

PooledPlaybackPoser::PooledPlaybackPoser(ClipLibrary* library, const ClipGroupTable* groups, const ClipTable* table,
                                         const char* joint, const QuatTransform& marker)
    : library_(library), groups_(groups), table_(table), joint_(joint ? joint : ""), marker_(marker) {
    pool_ = static_cast<InstancePool*>(engine_heap().allocate(sizeof(InstancePool), 16));
    // A pool that cannot be allocated or set up leaves pool_ null; the object stays usable, but
    // pose_at then returns false for any clip.
    if (!pool_) return;
    pool_->construct(kLargeBlockSize);
    if (!pool_->init(kPoolBlocks, "tracking poses", 16, false)) {
        engine_heap().free(pool_);
        pool_ = nullptr;
    }
}

PooledPlaybackPoser::~PooledPlaybackPoser() {
    if (!pool_) return;
    // The pool gives up its own storage before the block that holds it is freed.
    pool_->release();
    engine_heap().free(pool_);
}

int32_t PooledPlaybackPoser::instances_in_use() const { return pool_ ? pool_->in_use : 0; }

int32_t PooledPlaybackPoser::name_lookup_flag(const char* clip) const {
    // Here 0 means that the clip was found and 1 that it was not, or that there is no library or
    // name. build_items drops the clip on any value but 0.
    return library_ && clip && library_->resolve(hash_name_lower32(clip)) >= 0 ? 0 : 1;
}

float PooledPlaybackPoser::key_time(const char* clip) const {
    const int32_t id = library_ && clip ? library_->resolve(hash_name_lower32(clip)) : -1;
    const ClipInstance* r = table_ ? table_->record(id) : nullptr;
    const ClipRecord* record = library_ ? library_->clip_record(id) : nullptr;
    // A mark counts only from 0 up to the clip's length. For a length of 2.0, a mark of 2.0 is
    // kept while 2.5, a negative mark or a NaN gives 0.
    if (!r || !record || !(r->time_mark >= 0.0f) || r->time_mark > record->length) return 0.0f;
    return r->time_mark;
}

// Borrows a playback from the pool for the length of the call, started at the wanted time, and
// reads the joint from it. As with the other poser, the outputs are written only when the result
// is true.
bool PooledPlaybackPoser::pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const {
    if (!pool_ || !clip) return false;
    const SpawnContext context{library_, groups_, nullptr, nullptr};
    PooledInstance* move = pool_->spawn_named(clip, nullptr, 0, seconds, nullptr, nullptr, &context);
    if (!move) {
        anim_report("tracking poses: no free pooled playback", hash_name_lower32(clip));
        return false;
    }
    const ClipPlayer& player = move->player;
    const float duration = player.blend.effective_duration();
    const bool started = player.blend.used() > 0;
    if (started) {
        // The joint is sampled by phase, not seconds: 0.5 s into a playback of 2 s gives 0.25. A
        // playback without length is sampled at its start, which avoids a division by zero.
        const float phase = duration > 0.0f ? seconds / duration : 0.0f;
        const QuatTransform joint = player.sample_joint(table_, joint_.c_str(), phase);
        const QuatTransform m = QuatTransform::compose(joint, marker_);
        for (int k = 0; k < 3; ++k) position[k] = m.translation[k];
        position[3] = 0.0f;
        for (int k = 0; k < 4; ++k) rotation[k] = m.rotation[k];
        move->state = kPosedState;
        ++published_;
    }
    // Runs whether or not the playback started, so no failed pose keeps a pool slot. Nothing may
    // read player after this.
    pool_->give_back(move);
    return started;
}

bool sample_clip_pose(const TrackingPoser& poser, const char* clip, float position[4], float rotation[4]) {
    if (!clip) return false;
    return poser.pose_at(clip, poser.key_time(clip), position, rotation);
}

// Appends one sample for the clip, with its key time and the motion from its start to that time. A
// null clip still appends a blank sample, so later samples keep their index. The packed position
// and rotation are left for build_items to fill in.
bool make_tracking_sample(const TrackingPoser& poser, const char* clip, TrackingRecord* r) {
    TrackingSample s{};
    if (clip) {
        s.key_time = poser.key_time(clip);
        s.clip = StringPool::instance().intern(clip);
        s.clip_hash = static_cast<int32_t>(hash_name_lower32(clip));
        // These defaults stand in when a pose fails, which is why the results of pose_at are not
        // tested. If both fail, the offsets are zero and the relative heading is {0, 1}, straight
        // ahead.
        float p0[4] = {0, 0, 0, 0}, q0[4] = {0, 0, 0, 1}, p1[4] = {0, 0, 0, 0}, q1[4] = {0, 0, 0, 1};
        poser.pose_at(clip, 0.0f, p0, q0);
        poser.pose_at(clip, s.key_time, p1, q1);
        float h0[2], h1[2];
        ground_heading(q0, h0);
        ground_heading(q1, h1);
        s.key_time_code = code_byte(s.key_time * kLengthScale);
        const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
        // Projects the ground motion on the start heading. With heading (0, 1) and a motion of 0.3
        // in x and 2 in z, along is 2 and across is 0.3; with heading (1, 0), along is dx and
        // across is -dz.
        const float along = dx * h0[0] + dz * h0[1];
        const float across = dx * h0[1] - dz * h0[0];
        // The along code goes into the high byte and the across code into the low one. The bias
        // moves signed offsets into the 0 to 1 range that code_byte accepts, and larger offsets
        // saturate.
        s.packed_offsets = static_cast<uint16_t>((code_byte(along * kTrackingOffsetScale + kOffsetBias) << 8) |
                                                 code_byte(across * kTrackingOffsetScale + kOffsetBias));
        // The key-time heading seen from the start heading: {across, along}.
        const float relative[2] = {h1[0] * h0[1] - h1[1] * h0[0], h1[0] * h0[0] + h1[1] * h0[1]};
        s.packed_angle = static_cast<uint16_t>(pack_pair_angle(relative));
    }
    if (!append_tracking_sample(r, s)) {
        // The record did not take the sample, so the reference from intern has to be given back
        // here.
        if (s.clip) name_release(const_cast<NameHandle*>(s.clip));
        return false;
    }
    return true;
}

// The two kinds differ in what they count. Kind 0 averages the stored key-time positions of all
// samples, including those without a clip; other kinds pose the clips at time 0 and skip samples
// without a clip or pose. With three samples, one of them without a clip, the divisor is 3 for
// kind 0 and at most 2 otherwise. No usable sample gives zero.
Float4 average_sample_position(const TrackingPoser& poser, int32_t kind, const TrackingRecord& r) {
    Float4 sum{0, 0, 0, 0};
    int32_t used = 0;
    for (int32_t i = 0, n = tracking_sample_count(r); i < n; ++i) {
        const TrackingSample s = tracking_sample(r, i);
        if (kind == 0) {
            sum = sum + tracking_sample_position(s);
            ++used;
        } else if (s.clip) {
            float p[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 1};
            if (!poser.pose_at(s.clip->c_str(), 0.0f, p, q)) continue;
            sum = sum + Float4{p[0], p[1], p[2], 0.0f};
            ++used;
        }
    }
    return used ? sum * (1.0f / static_cast<float>(used)) : sum;
}

// Makes the volume around the average position: the translation is its negative, with no turn and
// unit scale. It uses the packed average, the same value fill_tracking_candidate places its anchor
// with, so direction_a must already be stored.
void build_tracking_volume(TrackingRecord* r) {
    SetupRecord& v = r->setup;
    const Float4 a = tracking_average(*r, 0);
    const float rotation[4] = {0, 0, 0, 1}, scale[4] = {1, 1, 1, 0}, translation[4] = {-a.x, -a.y, -a.z, 0};
    std::memcpy(v.rotation, rotation, 16);
    std::memcpy(v.translation, translation, 16);
    std::memcpy(v.scale, scale, 16);
    const int32_t n = tracking_sample_count(*r);
    for (int32_t i = 0; i < n; ++i)
        if (!SetupMesh::add_point(&v, SetupMesh::map(v, tracking_sample_position(tracking_sample(*r, i))))) return;
    if (n != kShapeBoxPoints) return;  // the box layout needs its nine points
    // The table names points by index, and points were added in sample order, so the order of
    // clips in the source decides the shape.
    for (const auto& t : kShapeBoxTetrahedra) SetupMesh::add_tetrahedron(&v, t[0], t[1], t[2], t[3]);
    ShapeBuilder::add_boundary_faces(&v);
}

// ---- Candidates.

void fill_tracking_candidate(const TrackingRecord& r, const MotionSample& m, const float target[4], float scale,
                             Component2896* c) {
    c->part_count = 0;
    std::memcpy(c->point_a, m.position, 8);
    std::memcpy(c->point_b, m.direction, 8);
    std::memcpy(c->point_c, m.velocity, 8);
    c->start_time = m.time;
    const double ticks = std::trunc(static_cast<double>(r.value) * static_cast<double>(kTicksPerSecond));
    // The bound lies well below the int64 limit of about 9.2e18, so the cast is defined. An
    // infinite, NaN or larger span becomes 0, and the candidate then ends at its start time.
    const int64_t span = std::isfinite(ticks) && std::fabs(ticks) < 4.0e18 ? static_cast<int64_t>(ticks) : 0;
    int64_t end;
    // On overflow the end saturates in the direction of the span instead of wrapping to the other
    // end of time.
    c->end_time = __builtin_add_overflow(m.time, span, &end) ? (span > 0 ? INT64_MAX : INT64_MIN) : end;
    std::memcpy(c->to, target, 16);
    c->to[3] = 0.0f;
    std::memset(c->vector, 0, sizeof c->vector);
    // The anchor in the motion's frame: local z along the direction, local x across it.
    const Float4 a = tracking_average(r, 0) * scale;
    const float dx = m.direction[0], dz = m.direction[1];
    // With position (10, 20), direction (1, 0) and anchor (1, 0, 2), x is 10 + 2 = 12 and z is 20
    // - 1 = 19. The motion is flat, so its second component is world z and the height comes from
    // the anchor alone.
    c->from[0] = m.position[0] + a.z * dx + a.x * dz;
    c->from[1] = a.y;
    c->from[2] = m.position[1] + a.z * dz - a.x * dx;
    c->from[3] = 0.0f;
    c->weight = 1.0f;
    const float ex = c->to[0] - c->from[0], ey = c->to[1] - c->from[1], ez = c->to[2] - c->from[2];
    const float sq = ex * ex + ey * ey + ez * ez;
    // The limit is the distance from anchor to target, and a distance too small to matter becomes
    // exactly 0.
    c->limit = sq > kTrackingDistanceEpsilon ? std::sqrt(sq) : 0.0f;
    c->name_b = r.name;
    c->name_c = r.name;
}

bool test_tracking_candidate(const TrackingRecord& r, float scale, Component2896* c) {
    // An empty name_c means that no record has filled the candidate, so there is nothing to fit.
    if (!c->name_c) return false;
    return fit_volume_weights(r.setup, tracking_sample_count(r), scale, c);
}

// ---- The list.

bool TrackingRecordList::reserve(int32_t n) {
    if (n > kTrackingRecordLimit) return false;
    if (n > 0) {
        void* block = engine_heap().allocate(sizeof(TrackingRecord) * static_cast<size_t>(n), 16);
        if (!block) return false;
        const int32_t kept = std::min(std::max(count, 0), n);
        // Records are moved as raw bytes and their name references move with them, so the old
        // block is freed without releasing any. Pointers into the old block are dead after this.
        if (records && kept > 0) std::memcpy(block, records, sizeof(TrackingRecord) * static_cast<size_t>(kept));
        engine_heap().free(records);
        records = static_cast<TrackingRecord*>(block);
        if (count > n) count = n;
    }
    capacity = n;
    return true;
}

// Grows by the sign of grow_step: 0 never grows, a negative value doubles and a positive one adds
// that many. From a capacity of 8, -1 gives 16 and 5 gives 13. Comparing with the limit before the
// arithmetic keeps it from overflowing. Returns null when no room can be made; a returned pointer
// holds only until the list next grows.
TrackingRecord* TrackingRecordList::append() {
    if (count >= capacity) {
        int32_t want;
        if (grow_step == 0) return nullptr;
        if (grow_step < 0) {
            want = capacity < 1 ? 1 : (capacity > kTrackingRecordLimit / 2 ? kTrackingRecordLimit : capacity * 2);
        } else {
            want = capacity > kTrackingRecordLimit - grow_step ? kTrackingRecordLimit : capacity + grow_step;
        }
        if (want <= count || !reserve(want)) return nullptr;
    }
    return TrackingRecord::init(&records[count++]);
}

// Compares the exact spelling, and the first of several records with the same name wins.
TrackingRecord* TrackingRecordList::find(const char* name) const {
    if (!name) return nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (records[i].name && std::strcmp(records[i].name->c_str(), name) == 0) return &records[i];
    return nullptr;
}

void TrackingRecordList::clear() {
    // The names must be released while the records can still be read, before their block is freed.
    for (int32_t i = 0; i < count; ++i) release_record(&records[i]);
    engine_heap().free(records);
    records = nullptr;
    capacity = count = 0;
}

// Walks the whole source, from the items to their sub-items and samples, and returns the number of
// sub-items, or -1 at the first offset or text that does not fit. The unchecked reads in build and
// mask_from_list rest on this pass.
int32_t validate_tracking_blob(const uint8_t* blob, size_t size) {
    if (!blob) return -1;
    const BlobView b{blob, size};
    uint32_t items;
    if (!b.table(0, &items)) return -1;
    int64_t total = 0;
    for (uint32_t i = 0; i < items; ++i) {
        uint32_t subs;
        const uint32_t item = b.at(4 + 4 * size_t{i});
        if (!b.table(item, &subs)) return -1;
        for (uint32_t k = 0; k < subs; ++k)
            if (!validate_sub_item(b, b.at(item + 4 + 4 * size_t{k}))) return -1;
        total += subs;
        // Tested after each item, so the 64-bit sum stays small and the final cast to 32 bits
        // loses nothing.
        if (total > kTrackingRecordLimit) return -1;
    }
    return static_cast<int32_t>(total);
}

// One sub-item of a source: its name, five tag masks and the clip names its samples are made for
// (null: a sample without clip), each pointing into the source.
struct TrackingRecordList::SourceItem {
    const char* name;
    // Copied as one block into the record, so the order of the masks here is their order there.
    Mask128 masks[5];
    std::vector<const char*> clips;
};

bool TrackingRecordList::build(const TrackingPoser& poser, TrackingItemMap* items, const uint8_t* blob, size_t size,
                               std::vector<TrackingUnposed>* unposed) {
    const int32_t total = validate_tracking_blob(blob, size);
    if (total < 0) {
        anim_report("tracking source blob is malformed", static_cast<uint32_t>(size));
        return false;
    }
    const BlobView b{blob, size};
    std::vector<SourceItem> source;
    source.reserve(static_cast<size_t>(total));
    for (uint32_t i = 0, n = b.at(0); i < n; ++i) {
        const uint32_t item = b.at(4 + 4 * size_t{i});
        for (uint32_t k = 0, subs = b.at(item); k < subs; ++k) {
            const uint32_t at = b.at(item + 4 + 4 * size_t{k});
            SourceItem& s = source.emplace_back();
            s.name = b.text_at(b.at(at));
            for (size_t m = 0; m < 5; ++m) mask_from_list(b, b.at(at + 4 + 4 * m), &s.masks[m]);
            for (uint32_t e = 0, samples = b.at(at + 24); e < samples; ++e) {
                const uint32_t sample = b.at(at + 28 + 4 * size_t{e});
                const uint32_t own = b.at(sample), children = b.at(sample + 4);
                const auto clip = [&](uint32_t offset) { return offset ? b.text_at(offset) : nullptr; };
                // A sample without children stands for its own clip. With children its own name is
                // not used: three children give three samples.
                if (children == 0) s.clips.push_back(clip(own));
                for (uint32_t c = 0; c < children; ++c) s.clips.push_back(clip(b.at(sample + 8 + 4 * size_t{c})));
            }
        }
    }
    return build_items(poser, items, source, unposed);
}

// The items of a data blob are its groups (each once, in directory order), its sub-items their
// entries, and a sub-item's samples its sub-entries: one for a sub-entry's own name when it has
// no sub-entries of its own, else one per sub-entry of it (an unnamed one gives a sample without
// clip). The blob was checked whole when it was loaded. An unnamed sub-item is left out, reported.
bool TrackingRecordList::build(const TrackingPoser& poser, TrackingItemMap* items, const DataBlob& blob,
                               std::vector<TrackingUnposed>* unposed) {
    std::vector<const BlobGroup*> groups;
    for (uint32_t i = 0; i < blob.group_count(); ++i) {
        const BlobGroup* g = blob.group(static_cast<int32_t>(i));
        // Several directory entries may lead to the same group, and the search keeps the first so
        // that its records are not built twice.
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    std::vector<SourceItem> source;
    for (const BlobGroup* g : groups) {
        for (int32_t k = 0; k < g->child_count(); ++k) {
            const BlobEntry* entry = g->child(k);
            if (!entry->name()) {
                anim_report("tracking sub-item without a name", static_cast<uint32_t>(k));
                continue;
            }
            SourceItem& s = source.emplace_back();
            s.name = entry->name();
            for (int32_t m = 0; m < 5; ++m) {
                s.masks[m] = Mask128{};
                BlobEntry::tag_mask(entry->name_list(m), s.masks[m]);
            }
            for (int32_t e = 0; e < entry->nested_count(); ++e) {
                const BlobEntry* sample = entry->nested(e);
                if (sample->nested_count() == 0) s.clips.push_back(sample->name());
                for (int32_t c = 0; c < sample->nested_count(); ++c) s.clips.push_back(sample->nested(c)->name());
            }
        }
    }
    // Compared in 64 bits, before build_items narrows the size to int32.
    if (static_cast<int64_t>(source.size()) > kTrackingRecordLimit) {
        anim_report("tracking source has too many sub-items", static_cast<uint32_t>(source.size()));
        return false;
    }
    return build_items(poser, items, source, unposed);
}

bool TrackingRecordList::build_items(const TrackingPoser& poser, TrackingItemMap* items,
                                     const std::vector<SourceItem>& source, std::vector<TrackingUnposed>* unposed) {
    const auto total = static_cast<int32_t>(source.size());
    // Making room for the whole batch first means a failure comes before any record is added, and
    // the records do not move while the loop holds a pointer to one.
    if (total > capacity - count && !reserve(count + total)) {
        anim_report("tracking records cannot be reserved", static_cast<uint32_t>(total));
        return false;
    }
    // Once this is false the build returns false, yet its records are in the list. The false marks
    // an incomplete build, and unposed, when given, says what is lacking.
    bool all_posed = true;
    const auto note_unposed = [&](const char* record, const char* clip) {
        all_posed = false;
        if (unposed) unposed->push_back({record, clip});
    };
    for (const SourceItem& item : source) {
        TrackingRecord* r = append();  // room was reserved above
        const char* name = item.name;
        r->name = StringPool::instance().intern(name);
        std::memcpy(r->block, item.masks, sizeof item.masks);
        // Samples past the record's room are left out, and the build says so once for the record.
        const size_t kept = std::min(item.clips.size(), static_cast<size_t>(kTrackingSampleCapacity));
        for (size_t e = 0; e < kept; ++e) {
            const char* clip = item.clips[e];
            // A clip the poser does not have is reported, while one it has but flags is dropped
            // without a note. Either way a sample without clip takes the place.
            if (clip && !poser.has_clip(clip)) {
                note_unposed(name, clip);
                clip = nullptr;
            } else if (clip && poser.name_lookup_flag(clip) != 0) {
                clip = nullptr;
            }
            make_tracking_sample(poser, clip, r);
        }
        if (item.clips.size() > kept) {
            all_posed = false;
            if (unposed) unposed->push_back({name, std::string(), static_cast<int32_t>(item.clips.size() - kept)});
        }
        float duration = 0.0f;
        for (int32_t s = 0, ns = tracking_sample_count(*r); s < ns; ++s) {
            TrackingSample ts = tracking_sample(*r, s);
            float p[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 1};
            // A failed pose is reported but not left out: the preset origin and identity rotation
            // are packed, so the volume still gets a point for this sample.
            if (ts.clip && !sample_clip_pose(poser, ts.clip->c_str(), p, q)) note_unposed(name, ts.clip->c_str());
            ts.packed_position = PackedVector::encode(p, kSamplePositionScale);
            pack_rotation32(q, &ts.packed_rotation);
            duration = std::max(duration, ts.key_time);
            // Stores the changed copy; without this the packed position and rotation would be
            // lost.
            r->entries.items[s] = ts;
        }
        // The longest key time among the samples becomes the duration that fill_tracking_candidate
        // turns into ticks.
        r->value = duration;
        const Float4 a0 = average_sample_position(poser, 0, *r), a1 = average_sample_position(poser, 1, *r);
        const float v0[4] = {a0.x, a0.y, a0.z, 0}, v1[4] = {a1.x, a1.y, a1.z, 0};
        r->direction_a = PackedVector::encode(v0, kAveragePositionScale);
        r->direction_b = PackedVector::encode(v1, kAveragePositionScale);
        build_tracking_volume(r);

        const uint32_t hash = hash_name_lower32(name);
        const int32_t ns = tracking_sample_count(*r);
        // The map holds one blend item per name hash, and the first one stays. A later record with
        // the same hash is still built but adds no item.
        if (items && ns > 0 && !items->contains(hash)) {
            void* block = engine_heap().allocate(sizeof(TrackingBlendItem), 8);
            if (!block) {
                anim_report("tracking blend item cannot be made", hash);
                // Only the blend item is missing then; the record stays and the build's result is
                // not affected.
                continue;
            }
            auto* it = new (block) TrackingBlendItem{};
            it->type_tag = kTrackingItemTag;
            it->fixed_a = 127;
            it->empty_name = StringPool::instance().empty();
            // The item takes its own reference to the name, apart from the one the record releases
            // when the list is cleared.
            it->name = name_add_ref(r->name);
            for (int32_t s = 0; s < ns; ++s) {
                const TrackingSample ts = tracking_sample(*r, s);
                // Hashes keep the index of their sample, with 0 for a sample without clip.
                it->clip_hashes[s] = ts.clip ? static_cast<int32_t>(hash_name_lower32(ts.clip->c_str())) : 0;
            }
            it->clip_count = ns;
            it->fixed_b = 256;
            items->insert(hash, it);
        }
    }
    return all_posed;
}
