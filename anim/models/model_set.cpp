/*
 * Places many instances of a few models and draws them by instancing. setup makes parts and
 * texture batches from the description; finish_loading waits for files, textures and models, then
 * calls rebuild, which draws each record's parts at random, files them in the parts' cells and has
 * prepare_jobs lay out the jobs. Each frame, run_frame_jobs starts the jobs and draw waits for
 * them and emits commands. The jobs hold raw pointers into cells and instance arrays, so
 * wait_frame_jobs comes before a change to those. Placement shares one random state, so the order
 * of draws decides the result.
 */
#include "anim/models/model_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <immintrin.h>

#include "anim/models/instance_blob.h"
#include "anim/models/model_set_kernels.h"
#include "game/state/jobs/job_system.h"
#include "geometry/random.h"
#include "host/thread/thread.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/quat_math.h"
#include "script/binding/vector_math.h"

using namespace model_set_detail;

namespace {

constexpr float kSectorAngle = 6.28318530718f / 16.0f;
constexpr float kAngleScale = 1.0f;  // record angles are radians
constexpr float kOne = 1.0f;
constexpr float kHalf = 0.5f;
constexpr float kPackScale = 4095.0f;
constexpr float kGroupRange[2][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}};  // (lo, hi) of the t value per group
constexpr float kPackBase = 0.0f;
constexpr float kPackTScale = 255.0f;
constexpr float kDelayScale = 2.0f;
constexpr float kDelayBase = 0.25f;
constexpr float kKind4Chance = 0.5f;
constexpr float kKind5Chance = 0.25f;
constexpr float kColourDivisor = 255.0f;
constexpr float kDistanceEpsilon = 1e-12f;
constexpr float kKind0PartValue = 1.0f;
constexpr float kUp[4] = {0, 1.8f, 0, 0};
constexpr float kSideA[4] = {0.6f, 0, 0, 0};
constexpr float kSideB[4] = {0, 0, 0.6f, 0};
constexpr float kEventThreshold = 1.0f;
const char* const kNoneName = "(none)";

// Draws of the set's generator.
float unit(int32_t& s) { return lcg31_next_unit(s); }
// n is a divisor and must not be 0; the callers test their counts or lists first.
int32_t below(int32_t& s, int32_t n) { return static_cast<int32_t>(lcg31_advance(s) % n); }

// The performance counter's elapsed time in microseconds, low 32 bits.
uint32_t seed_from_counter() {
    // Whole seconds and the remainder are scaled apart, so that ticks * 1000000 cannot overflow 64
    // bits. At 10000000 ticks a second, 25000000 ticks give 2 * 1000000 + 5000000 * 1000000 /
    // 10000000 = 2500000.
    const int64_t ticks = host::perf_counter(), f = host::perf_frequency();
    return static_cast<uint32_t>(ticks / f * 1000000 + ticks % f * 1000000 / f);
}

// Each instance owns a reference to its clip name through a plain pointer, so clearing the vector
// alone would leak it.
void clear_instance_names(std::vector<ModelSetInstance>& instances) {
    for (auto it = instances.rbegin(); it != instances.rend(); ++it) name_release_and_clear(it->clip_name);
    instances.clear();
}

}  // namespace

void quat_from_euler_simd(float* out, const float* angles) {
    // A quaternion is built from the sine and cosine of half the angle. The fourth lane is
    // padding, so one call serves the three axes.
    alignas(16) float half[4] = {angles[0] * 0.5f, angles[1] * 0.5f, angles[2] * 0.5f, 0};
    Float4 s, c;
    vec4_sincos(&s, &c, Float4::load(half));
    alignas(16) float sv[4], cv[4];
    s.store(sv);
    c.store(cv);
    // About z, then x, then y.
    static constexpr int32_t kAxes[3] = {2, 0, 1};
    quat_from_euler_half_sincos(out, sv, cv, kAxes);
}

void InstancedModelSet::report(std::string text) {
    std::fprintf(stderr, "instanced model set: %s\n", text.c_str());
    reports.push_back(std::move(text));
}

InstancedModelSet::InstancedModelSet(const InstancedModelSetConfig& config, const ModelSetDesc& desc)
    : device(config.device), resources_(config.resources), jobs_(config.jobs), files_(config.files) {
    // Three rings of 16 points, stacked along y and indexed by ring * 16 + sector. The same index
    // selects a cell of a part: point 20 is ring 1, sector 4, a quarter turn round, with x near 0
    // and z at the ring radius.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t s = 0; s < 16; ++s) {
            const float a = static_cast<float>(s) * kSectorAngle;
            float* p = reference_points[r * 16 + s];
            p[0] = kRingRadius * std::cos(a);
            p[1] = static_cast<float>(r) * kRingHeight;
            p[2] = kRingRadius * std::sin(a);
            p[3] = 0;
        }
    // A seed of 0 means that none was given, and the counter supplies one, so placement then
    // varies from run to run. Any other seed repeats the same sequence of draws.
    random_state = static_cast<int32_t>(config.random_seed ? static_cast<uint32_t>(config.random_seed) : seed_from_counter());
    variants_enabled = config.variants_enabled;
    quality = config.quality;
    no_instance_file = config.no_instance_file;
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t k = 0; k < kModelKinds; ++k) part_lists[g][k].kind = k;
    init_gpu();
    // The two data files are read through the loader: the instance file unless the set has none.
    if (files_) {
        instance_read_.buffer.init();
        animation_read_.buffer.init();
        if (!no_instance_file) {
            const std::string path = instance_file_path(config.name);
            if (path.size() <= 261) instance_reading_ = files_->start_read(&instance_read_, path.c_str());
            else report("instance file path too long: not read");
        }
        animation_reading_ = files_->start_read(&animation_read_, kAnimationFilePath);
    }
    // With a device, setup copies program_ids into the parts, so it has to follow init_gpu.
    setup(desc);
}

std::string InstancedModelSet::instance_file_path(const std::string& set_name) { return "models/crowd/" + set_name + ".instances"; }

InstancedModelSet::~InstancedModelSet() {
    // Comes first because it waits for running jobs, which still use the instances.
    release_gpu();
    clear_instance_names(instances);
    for (FileReadRequest* r : {&instance_read_, &animation_read_}) {
        const bool reading = r == &instance_read_ ? instance_reading_ : animation_reading_;
        // A running read is closed before its buffer goes, since the loader may still be filling
        // it.
        if (reading && files_) files_->close(r);
        r->buffer.reset();
    }
}

// Polls the reads still running; a finished read hands its bytes to the set (a failed one none,
// so the set keeps waiting).
bool InstancedModelSet::poll_files() {
    if (!files_) return true;
    // The flag is cleared on success and on failure, so a file is handed over or reported once and
    // not polled again.
    auto poll = [&](FileReadRequest& r, bool& reading, bool instance) {
        if (!reading) return;
        const int32_t status = files_->status(r.handle);
        if (status == kFileReadPending) return;
        // The buffer is read after the close, so this relies on close leaving it in place;
        // finish_loading or the destructor frees it.
        files_->close(&r);
        reading = false;
        if (status != kFileReadDone) {
            report(std::string(instance ? "instance" : "animation") + " file could not be read");
            return;
        }
        const auto* data = static_cast<const unsigned char*>(r.buffer.data);
        const int64_t size = r.buffer.size;
        if (instance) set_instance_file(data, size, true);
        else set_animation_file(data, size, true);
    };
    poll(instance_read_, instance_reading_, true);
    poll(animation_read_, animation_reading_, false);
    return true;
}

// Parts share a batch when their library entry and texture size agree. Kind 1 with a 1024 by 512
// texture gives 1 << 24 | 1023 << 12 | 511 = 0x13FF1FF. One is subtracted so that sizes from 1 to
// 4096 fit in 12 bits each.
int32_t model_batch_key(int32_t kind, const ModelEntryDesc& entry) {
    const int32_t library_index = kind == 0 ? 0 : 1;
    return (library_index << 24) | ((entry.texture_width - 1) << 12) | (entry.texture_height - 1);
}

// Counts the distinct batch keys and stops at kBatchLimit + 1, which is enough to show that a
// description has too many. setup ends in a fatal report for such a description, so this can be
// asked beforehand. The array has one extra place for that last key.
int32_t model_set_batch_count(const ModelSetDesc& desc) {
    int32_t keys[kBatchLimit + 1];
    int32_t n = 0;
    for (int32_t k = 0; k < kModelKinds && n <= kBatchLimit; ++k)
        for (const ModelEntryDesc& entry : desc.kinds[k]) {
            if (!(entry.groups & ((1 << kModelGroups) - 1))) continue;  // no part is made of it
            const int32_t key = model_batch_key(k, entry);
            if (std::find(keys, keys + n, key) != keys + n) continue;
            keys[n++] = key;
            if (n > kBatchLimit) break;
        }
    return n;
}

void InstancedModelSet::setup(const ModelSetDesc& desc) {
    // Definitions per group and kind.
    std::vector<const ModelEntryDesc*> defs[kModelGroups][kModelKinds];
    for (int32_t k = 0; k < kModelKinds; ++k) {
        const auto& list = desc.kinds[k];
        for (size_t e = 0; e < list.size(); ++e) {
            const ModelEntryDesc& entry = list[e];
            // Each kind 0 entry adds its variant names to both groups, even to one it does not
            // belong to. The list can then be indexed by the entry's position in the description,
            // which is what name_index holds.
            if (k == 0)
                for (auto& info : kind_info) info[0].variant_names.push_back(entry.variant_names);
            for (int32_t g = 0; g < kModelGroups; ++g) {
                if (!(entry.groups & (1 << g))) continue;
                ModelKindInfo& info = kind_info[g][k];
                info.name_index[entry.name] = static_cast<int32_t>(e);
                // These lists grow only for entries of group g, so they are indexed by part
                // position, in step with part_lists.
                info.entry_ordinals.push_back(static_cast<int32_t>(e) + 1);
                info.choices_a.push_back(k == 1 ? entry.choices : std::vector<int32_t>{});
                info.choices_b.push_back(k == 2 ? entry.choices : std::vector<int32_t>{});
                info.part_flags.push_back(entry.flag ? 1 : 0);
                // Points into desc, which is enough because defs does not outlive this call.
                defs[g][k].push_back(&entry);
            }
        }
    }
    for (int32_t g = 0; g < kModelGroups; ++g) {
        for (int32_t k = 0; k < kModelKinds; ++k) {
            kind_info[g][k].part_count = static_cast<int32_t>(defs[g][k].size());
            for (const ModelEntryDesc* def : defs[g][k]) {
                // Owned by part_lists until release_gpu deletes it.
                auto* part = new ModelPart();
                part->kind = k;
                part->library_index = k == 0 ? 0 : 1;
                // Kind 0 draws with the second program and the first library entry, the animated
                // kinds with the first program and the second entry.
                part->program_id = device ? (k == 0 ? program_ids[1] : program_ids[0]) : (k == 0 ? 2 : 1);
                // A part whose model is missing stays in the list, so that part positions still
                // match kind_info. build_lod_records gives it no draw items.
                part->model = resources_ ? resources_->acquire_model(def->model_name.c_str()) : nullptr;
                if (!part->model) report("model " + def->model_name + " is missing");
                const int32_t key = model_batch_key(k, *def);
                int32_t b = 0;
                while (b < static_cast<int32_t>(batches.size()) && batches[static_cast<size_t>(b)].key != key) ++b;
                if (b == static_cast<int32_t>(batches.size())) {
                    if (b >= kBatchLimit) fatal_report(1, "instanced model set: a fifth texture batch (key %d)", key);
                    batches.push_back(ModelTextureBatch{key, {}, part->library_index});
                }
                part->batch = b;
                ModelTextureBatch& batch = batches[static_cast<size_t>(b)];
                for (int32_t slot = 0; slot < kModelTextureSlots; ++slot) {
                    for (const std::string& tex_name : def->texture_names[slot]) {
                        const int32_t tex = resources_ ? resources_->acquire_texture(tex_name.c_str()) : 0;
                        auto& list = batch.textures[slot];
                        auto it = std::find(list.begin(), list.end(), tex);
                        // The batch holds one reference per listed texture, so the extra one from
                        // a repeated name goes back at once. release_gpu returns the one that is
                        // kept.
                        if (it != list.end()) {
                            if (tex && resources_) resources_->release_texture(tex);
                        } else if (static_cast<int32_t>(list.size()) >= kBatchTextureCapacity) {
                            if (tex && resources_) resources_->release_texture(tex);
                            report("texture " + tex_name + " dropped: slot full");
                            // A placeholder keeps later entries at the position of their name;
                            // texture_slot turns it into 0.
                            part->texture_indices[slot].push_back(-1);
                            continue;
                        } else {
                            list.push_back(tex);
                            it = list.end() - 1;
                        }
                        // The position in the batch's list is also the layer that
                        // plan_texture_array gives the texture.
                        part->texture_indices[slot].push_back(static_cast<int32_t>(it - list.begin()));
                    }
                }
                if (k == 1) {
                    part->is_kind_1 = true;
                    part->pairing = def->pairing;
                    part->variant_count_a = def->variant_count_a;
                    part->variant_count_b = def->variant_count_b;
                }
                part_lists[g][k].parts.push_back(part);
            }
        }
    }
}

// Keeps the pointer and copies nothing, so the bytes must stay valid until finish_loading has
// returned true. The same holds for the animation file.
void InstancedModelSet::set_instance_file(const unsigned char* data, int64_t size, bool complete) {
    instance_file_ = data;
    instance_file_size_ = size;
    instance_file_complete_ = complete;
}

void InstancedModelSet::set_animation_file(const unsigned char* data, int64_t size, bool complete) {
    animation_file_ = data;
    animation_file_size_ = size;
    animation_file_complete_ = complete;
}

// Called again until it returns true, each call polling the files once. A texture id of 0 or a
// null model counts as missing and not as pending, so it does not hold up loading. A file that
// failed to read leaves its complete flag unset, and this keeps returning false.
bool InstancedModelSet::finish_loading() {
    if (loaded) return true;
    poll_files();
    if (!(no_instance_file || instance_file_complete_) || !animation_file_complete_) return false;
    if (resources_)
        for (const ModelTextureBatch& b : batches)
            for (const auto& list : b.textures)
                for (int32_t tex : list)
                    if (tex && !resources_->texture_loaded(tex)) return false;
    for (auto& group : part_lists)
        for (auto& list : group)
            for (ModelPart* p : list.parts)
                if (p->model && !(resources_ ? resources_->model_ready(p->model) : p->model->state == 3)) return false;
    // Has to run while the file bytes are still held, as the records come from one file and the
    // clips from the other. The null blob selects the set's own instance file.
    rebuild(nullptr, 0, false);
    // From here on a rebuild without a blob finds no records and places nothing.
    instance_file_ = nullptr;
    if (files_) {
        // The set read these files itself: their bytes go now (the clips were baked by the rebuild).
        instance_read_.buffer.reset();
        animation_read_.buffer.reset();
        animation_file_ = nullptr;
        animation_file_size_ = 0;
    }
    loaded = true;
    return true;
}

void InstancedModelSet::add_to_cell(ModelSetInstance* instance, const float* position, int32_t group, int32_t kind,
                                    int32_t part_index, int32_t band, int32_t sector, float part_value, const uint8_t* variant,
                                    uint8_t colour_slot) {
    auto& parts = part_lists[group][kind].parts;
    if (part_index < 0 || part_index >= static_cast<int32_t>(parts.size()) || !parts[static_cast<size_t>(part_index)]) return;
    ModelPart* part = parts[static_cast<size_t>(part_index)];
    ModelCell& cell = part->cells[band * 16 + sector];
    float centre[3], half[3];
    for (int i = 0; i < 3; ++i) {
        centre[i] = (cell.bounds_min[i] + cell.bounds_max[i]) * 0.5f;
        half[i] = (cell.bounds_max[i] - cell.bounds_min[i]) * 0.5f;
    }
    // A cleared cell has a box at the origin. Such a box is first moved to the position; growing
    // it from where it was would leave the cell covering everything between the origin and its
    // instances.
    if (centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2] == 0.0f)
        for (int i = 0; i < 3; ++i) {
            cell.bounds_min[i] = position[i] - half[i];
            cell.bounds_max[i] = position[i] + half[i];
        }
    Float4 lo = Float4::load(cell.bounds_min), hi = Float4::load(cell.bounds_max);
    const Float4 p = Float4::load(position);
    // The box must cover the body and not just the point it stands on. A first instance at (10, 0,
    // 5) gives bounds from (9.7, 0, 4.7) to (10.3, 1.8, 5.3).
    const Float4 points[6] = {p,
                             p + Float4::load(kUp),
                             p + Float4::load(kSideA) * 0.5f,
                             p - Float4::load(kSideA) * 0.5f,
                             p + Float4::load(kSideB) * 0.5f,
                             p - Float4::load(kSideB) * 0.5f};
    for (const Float4& q : points) {
        lo = simd_min(lo, q);
        hi = simd_max(hi, q);
    }
    lo.store(cell.bounds_min);
    hi.store(cell.bounds_max);
    cell.bounds_min[3] = cell.bounds_max[3] = 0;
    ModelCellEntry e{};
    // Points into the instances vector, which therefore must not reallocate while entries exist.
    e.instance = instance;
    e.part_value = part_value;
    // Each entry takes one draw, so adding or skipping a part shifts all later random choices.
    e.phase = unit(random_state);
    std::memcpy(e.variant, variant, 4);
    e.colour_slot = colour_slot;
    cell.entries.push_back(e);
    part->instance_count += 1;
    max_instances_per_part = std::max(max_instances_per_part, part->instance_count);
}

// Zeroed bounds are how add_to_cell recognises an unused cell, so the two have to change together.
void InstancedModelSet::clear_part_cells() {
    for (auto& group : part_lists)
        for (auto& list : group)
            for (ModelPart* p : list.parts) {
                for (ModelCell& c : p->cells) {
                    std::memset(c.bounds_min, 0, sizeof c.bounds_min);
                    std::memset(c.bounds_max, 0, sizeof c.bounds_max);
                    c.entries.clear();
                }
                p->instance_count = 0;
            }
}

int32_t InstancedModelSet::reserve_instances(int32_t n) {
    // The arrays are had once with exact room; a count they cannot have places nothing.
    clear_instance_names(instances);
    instance_positions.clear();
    packed_instance_values.clear();
    playback.clear();
    if (n > kMaxModelInstances) {
        report("instance count " + std::to_string(n) + " is above the limit: nothing placed");
        n = 0;
    }
    try {
        // Cells and playback records keep pointers to the elements, so the full room is taken now
        // and push_back never moves them during placement.
        instances.reserve(static_cast<size_t>(n));
        instance_positions.reserve(static_cast<size_t>(n) * 4);
        packed_instance_values.reserve(static_cast<size_t>(n));
        // Sized and not just reserved, because place_instance writes its record by index.
        playback.assign(static_cast<size_t>(n), PlaybackRecord{nullptr, nullptr, 0});
    } catch (const std::bad_alloc&) {
        report("no room for " + std::to_string(n) + " instances");
        n = 0;
        instances.shrink_to_fit();
        playback.clear();
    }
    return n;
}

bool InstancedModelSet::rebuild(const unsigned char* blob, int64_t blob_size, bool kind0_only) {
    // A frame's jobs still running read the cells and instance arrays emptied here.
    wait_frame_jobs();
    // The cells are emptied before reserve_instances destroys the instances that their entries
    // point to.
    clear_part_cells();
    // A supplied blob, else the set's own instance file (none when the set has no file).
    const bool supplied = blob != nullptr;
    if (!supplied) {
        blob = no_instance_file ? nullptr : instance_file_;
        blob_size = no_instance_file ? 0 : instance_file_size_;
    }
    InstanceBlobLayout layout{0, 0};
    if (blob) layout = supplied ? instance_blob_layout(blob, blob_size) : instance_file_layout(blob, blob_size);
    const int32_t n = reserve_instances(layout.count);
    instance_serial = 0;
    // Interned once for the whole loop, so that place_named_part compares handles and not texts.
    NameHandle* none = StringPool::instance().intern(kNoneName);
    for (int32_t i = 0; i < n; ++i) place_instance(read_instance_record(blob, blob_size, layout, i), i, supplied, kind0_only, none);
    name_release(none);
    // Null when no joint has a matrix other than identity. The block serves prepare_jobs alone and
    // is freed right after it.
    unsigned char* bind = collect_bind_matrices();
    prepare_jobs(bind);
    BindMatrixBlock::free(bind);
    has_instances = n != 0;
    return has_instances;
}

void InstancedModelSet::place_instance(const InstanceRecord& rec, int32_t index, bool supplied, bool kind0_only,
                                       const NameHandle* none) {
    alignas(16) float pos[4] = {rec.position[0], rec.position[1], rec.position[2], 0};
    instance_positions.insert(instance_positions.end(), pos, pos + 4);
    uint8_t slot = 0;
    int32_t alt = 0;
    // In a supplied blob bit 0 selects the alternate clips and the bits above it carry a colour.
    // In the set's own file any nonzero flags value selects them, and the colour slot stays 0.
    if (supplied) {
        slot = take_record_colour(rec);
        alt = static_cast<int32_t>(rec.flags & 1);
    } else {
        alt = rec.flags != 0 ? 1 : 0;
    }
    // The order of draws is the group, the packed t value, the delay, then those of the parts. A
    // reordering would give a different placement for the same seed.
    const int32_t g = unit(random_state) > kHalf ? 1 : 0;
    packed_instance_values.push_back(pack_instance_value(rec, g));
    const int32_t cell = nearest_reference_cell(pos);
    ModelSetInstance m{};
    m.record_index = index;
    // rebuild restarts the serials at 0, so a serial equals the instance's index. assign_clips
    // relies on this when it indexes playback by serial.
    m.serial = instance_serial++;
    m.event_cursor[0] = m.event_cursor[1] = -1;
    m.unit_value = 1.0f;
    m.clip_name = name_add_ref(g_empty_name);
    m.alt_clips = alt;
    const float r3 = unit(random_state);
    // The delay starts between 0.25 and 2.25, which spreads the instances' clip changes; a draw of
    // 0.5 gives 1.25.
    m.delay = m.delay_remaining = kDelayScale * r3 + kDelayBase;
    instances.push_back(m);
    ModelSetInstance* instance = &instances.back();
    playback[static_cast<size_t>(index)].instance = instance;
    // The cell index splits into band and sector: cell 37 is band 2, sector 5.
    const PartPlace place{instance, pos, g, cell / 16, cell % 16, slot};
    place_parts(place, rec, kind0_only, none);
}

// Files the record's colour in the slot it names and returns that slot. Flags of 0xFF800003 name
// slot 1 with red 1, green 128 / 255 and blue 0, and their bit 0 is left to the caller. Records
// that name the same slot share one colour, the last one read.
uint8_t InstancedModelSet::take_record_colour(const InstanceRecord& rec) {
    const uint8_t slot = static_cast<uint8_t>((rec.flags >> 1) & 0x7F);
    float* c = colour_table[slot];
    c[0] = static_cast<float>((rec.flags >> 24) & 0xFF) / kColourDivisor;
    c[1] = static_cast<float>((rec.flags >> 16) & 0xFF) / kColourDivisor;
    c[2] = static_cast<float>((rec.flags >> 8) & 0xFF) / kColourDivisor;
    c[3] = 0;
    colour_table_dirty = true;
    return slot;
}

// Packs the facing direction's x and z into 12 bits each and a random value into the top byte.
// Zero angles face +z, so x packs as 2047 and z as 4095, and the low 24 bits are 0xFFF7FF. The top
// byte runs from 0 to 127 for group 0 and from 127 to 255 for group 1.
uint32_t InstancedModelSet::pack_instance_value(const InstanceRecord& rec, int32_t group) {
    const float angles[3] = {rec.angles[0] * kAngleScale, rec.angles[1] * kAngleScale, rec.angles[2] * kAngleScale};
    alignas(16) float q[4];
    quat_from_euler_simd(q, angles);
    alignas(16) float d[4];
    const float forward[4] = {0, 0, 1, 0};
    simd_quat_rotate(Float4::load(q), Float4::load(forward)).store(d);
    // Clamped to [0, 1]; a direction that is not a number (angles out of range) packs as 0.
    auto unit_clamp = [](float x) { return x > 0.0f ? (x < kOne ? x : kOne) : 0.0f; };
    const float u = unit_clamp((d[0] + kOne) * kHalf) * kPackScale;
    const float w = unit_clamp((d[2] + kOne) * kHalf) * kPackScale;
    const float r2 = unit(random_state);
    const float lo = kGroupRange[group][0], hi = kGroupRange[group][1];
    const uint32_t t = static_cast<uint32_t>(((hi - lo) * r2 + lo - kPackBase) * kPackTScale);
    return static_cast<uint32_t>(u) | static_cast<uint32_t>(w) << 12 | t << 24;
}

int32_t InstancedModelSet::nearest_reference_cell(const float* pos) const {
    // The first one wins ties.
    int32_t best = 0;
    float best_d = 0;
    for (int32_t c = 0; c < kModelCells; ++c) {
        const float* r = reference_points[c];
        const float dx = pos[0] - r[0], dy = pos[1] - r[1], dz = pos[2] - r[2];
        float dist = dx * dx + dy * dy + dz * dz;
        if (dist <= kDistanceEpsilon) dist = 0;
        // Squared distances order the points as well as true ones do, so no root is taken. The
        // strict comparison keeps the lower index on a tie.
        if (c == 0 || dist < best_d) {
            best = c;
            best_d = dist;
        }
    }
    return best;
}

// Kinds are placed in rising order because later ones use earlier choices. Kind 1 sets
// choices.first and kind 2 sets choices.second, from which kind 3 takes its part and textures, and
// a flagged part of kind 1 or 2 switches kind 4 off.
void InstancedModelSet::place_parts(const PartPlace& at, const InstanceRecord& rec, bool kind0_only, const NameHandle* none) {
    PartChoices choices;
    choices.kind4 = at.group == 1;
    // Group 1 starts with kind 4 on and takes no draw for it; group 0 has it in about half the
    // cases.
    if (at.group == 0) choices.kind4 = unit(random_state) < kKind4Chance;
    // The draw is made only with variants enabled, so that setting also changes the random
    // sequence that follows.
    if (variants_enabled) choices.kind5 = unit(random_state) < kKind5Chance;
    for (int32_t k = 0; k < (kind0_only ? 1 : kModelKinds); ++k) {
        if (k == 0) {
            place_named_part(at, rec, none);
            continue;
        }
        const ModelKindInfo& info = kind_info[at.group][k];
        const auto& parts = part_lists[at.group][k].parts;
        if (info.part_count == 0) continue;
        // Tested at this point and not before the loop, since the parts of kinds 1 and 2 may just
        // have cleared kind4.
        if ((k == 4 && !choices.kind4) || (k == 5 && !choices.kind5)) continue;
        const int32_t y = below(random_state, info.part_count);
        ModelPart* part = y < static_cast<int32_t>(parts.size()) ? parts[static_cast<size_t>(y)] : nullptr;
        if (!part) continue;
        if (k == 1)
            place_paired_part(at, rec, info, part, y, choices);
        else if (k == 2)
            place_chosen_part(at, rec, info, part, y, choices);
        else if (k == 3)
            place_matching_part(at, rec, parts, choices);
        else
            place_textured_part(at, rec, k, part, y);
    }
}

namespace {

// Texture index i of a part's list s, 0 when the list has no such entry.
uint8_t texture_slot(const ModelPart* on, int32_t s, int32_t i) {
    // An entry of -1, left by a texture that setup dropped, also gives 0.
    const auto& list = on->texture_indices[s];
    return i >= 0 && i < static_cast<int32_t>(list.size()) && list[static_cast<size_t>(i)] >= 0
               ? static_cast<uint8_t>(list[static_cast<size_t>(i)]) : 0;
}

// Tests only that the list reaches entry i. A dropped texture still passes and is then drawn with
// index 0.
bool has_texture(const ModelPart* on, int32_t s, int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(on->texture_indices[s].size());
}

}  // namespace

void InstancedModelSet::place_named_part(const PartPlace& at, const InstanceRecord& rec, const NameHandle* none) {
    NameHandle* name = StringPool::instance().intern(rec.first_text);
    const bool is_none = name == none;
    name_release(name);
    if (is_none) return;
    const ModelKindInfo& info = kind_info[at.group][0];
    // The lookup uses the group that was drawn for the instance, so a name listed only for the
    // other group places nothing.
    const auto found = info.name_index.find(rec.first_text);
    if (found == info.name_index.end()) return;
    const int32_t p = found->second;
    const auto& variants = info.variant_names[static_cast<size_t>(p)];
    // The variant is the position of second_text among the entry's names: with a, b and c, the
    // text b gives 1.
    const int32_t v = static_cast<int32_t>(std::find(variants.begin(), variants.end(), std::string(rec.second_text)) - variants.begin());
    // The entry's position is an index into group 0's parts of kind 0.
    const uint8_t var[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
    add_to_cell(at.instance, at.position, 0, 0, p, at.band, at.sector, kKind0PartValue, var, at.colour_slot);
}

// Slot 0 of a kind 1 part lists its a textures first and its b textures after them. With
// variant_count_a of 3, a = 1 and b = 2 use entries 1 and 5. The part is left out if either entry
// is absent.
void InstancedModelSet::place_paired_part(const PartPlace& at, const InstanceRecord& rec, const ModelKindInfo& info,
                                          const ModelPart* part, int32_t y, PartChoices& choices) {
    if (part->variant_count_a <= 0) return;
    const int32_t a = below(random_state, part->variant_count_a);
    int32_t b;
    // A pairing table fixes b for each a, and no draw is made for b then; without a table b is
    // drawn freely.
    if (!part->pairing.empty()) {
        if (a >= static_cast<int32_t>(part->pairing.size())) return;
        b = part->pairing[static_cast<size_t>(a)];
        if (b < 0 || b >= part->variant_count_b) return;
    } else {
        if (part->variant_count_b <= 0) return;
        b = below(random_state, part->variant_count_b);
    }
    const auto& list = info.choices_a[static_cast<size_t>(y)];
    if (list.empty()) return;
    // Chosen before the texture test, so kind 3 can follow this choice even when the kind 1 part
    // itself is not placed.
    choices.first = list[static_cast<size_t>(below(random_state, static_cast<int32_t>(list.size())))];
    if (!has_texture(part, 0, a) || !has_texture(part, 0, part->variant_count_a + b)) return;
    const uint8_t var[4] = {texture_slot(part, 0, a), texture_slot(part, 0, part->variant_count_a + b), texture_slot(part, 2, 0),
                            texture_slot(part, 2, 1)};
    add_to_cell(at.instance, at.position, at.group, 1, y, at.band, at.sector, rec.part_value, var, at.colour_slot);
    // A flagged part excludes kind 4, which place_parts reaches later in its loop.
    if (info.part_flags[static_cast<size_t>(y)]) choices.kind4 = false;
}

void InstancedModelSet::place_chosen_part(const PartPlace& at, const InstanceRecord& rec, const ModelKindInfo& info,
                                          const ModelPart* part, int32_t y, PartChoices& choices) {
    const auto& list = info.choices_b[static_cast<size_t>(y)];
    if (list.empty()) return;
    // The draw picks a position in the list, and the value stored there is the texture entry: from
    // {4, 7} a draw of 1 gives 7. Kind 3 uses the same value, which keeps the textures of the two
    // parts matched.
    const int32_t c2 = list[static_cast<size_t>(below(random_state, static_cast<int32_t>(list.size())))];
    choices.second = c2;
    if (!has_texture(part, 0, c2) || !has_texture(part, 2, c2)) return;
    const uint8_t var[4] = {texture_slot(part, 0, c2), texture_slot(part, 0, c2), texture_slot(part, 2, c2), texture_slot(part, 2, c2)};
    add_to_cell(at.instance, at.position, at.group, 2, y, at.band, at.sector, rec.part_value, var, at.colour_slot);
    if (info.part_flags[static_cast<size_t>(y)]) choices.kind4 = false;
}

void InstancedModelSet::place_matching_part(const PartPlace& at, const InstanceRecord& rec, const std::vector<ModelPart*>& parts,
                                            const PartChoices& choices) {
    // The part is the kind 1 choice; the draw of y before this is made all the same.
    const int32_t c1 = choices.first, c2 = choices.second;
    // Kinds 1 and 2 may have stopped before making a choice, and their values come from the
    // description, so both are checked against this group's lists.
    if (c1 < 0 || c1 >= static_cast<int32_t>(parts.size())) return;
    const ModelPart* on = parts[static_cast<size_t>(c1)];
    if (!has_texture(on, 0, c2) || !has_texture(on, 2, c2)) return;
    const uint8_t var[4] = {texture_slot(on, 0, c2), texture_slot(on, 0, c2), texture_slot(on, 2, c2), texture_slot(on, 2, c2)};
    add_to_cell(at.instance, at.position, at.group, 3, c1, at.band, at.sector, rec.part_value, var, at.colour_slot);
}

// Serves kind 4 and the kinds after it, which depend on no earlier choice except whether they
// appear. One random entry of slot 0 is paired with the first entry of slot 2.
void InstancedModelSet::place_textured_part(const PartPlace& at, const InstanceRecord& rec, int32_t kind, const ModelPart* part,
                                            int32_t y) {
    const int32_t len = static_cast<int32_t>(part->texture_indices[0].size());
    if (len == 0) return;
    const int32_t e = below(random_state, len);
    const uint8_t var[4] = {texture_slot(part, 0, e), texture_slot(part, 0, e), texture_slot(part, 2, 0), texture_slot(part, 2, 0)};
    add_to_cell(at.instance, at.position, at.group, kind, y, at.band, at.sector, rec.part_value, var, at.colour_slot);
}

// Gathers one bind matrix per joint from the first part of each group and kind, leaving out group
// 0's kind 0. The first matrix found for a joint wins, in order of group and then kind. The table
// is indexed by joint, so the resulting lists are in rising joint order.
unsigned char* InstancedModelSet::collect_bind_matrices() {
    const float* table[kBindJointLimit] = {};
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t k = 0; k < kModelKinds; ++k) {
            if (g == 0 && k == 0) continue;
            const auto& parts = part_lists[g][k].parts;
            if (parts.empty() || !parts[0] || !parts[0]->model || !parts[0]->model->skeleton) continue;
            const ModelData& model = *parts[0]->model;
            for (const auto& [name, matrix] : model.named_matrices) {
                if (matrix.size() != 16) continue;
                const int16_t j = model.skeleton->find_joint(name.c_str());
                if (j < 0 || j >= kBindJointLimit || table[j]) continue;
                static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                // An identity is passed over without claiming the joint, so a later part can still
                // supply a different matrix for it.
                if (std::memcmp(matrix.data(), kIdentity, 64) == 0) continue;
                table[j] = matrix.data();
            }
        }
    std::vector<int16_t> joints;
    std::vector<const float*> matrices;
    for (int16_t j = 0; j < kBindJointLimit; ++j)
        if (table[j]) {
            joints.push_back(j);
            matrices.push_back(table[j]);
        }
    return joints.empty() ? nullptr : BindMatrixBlock::create(joints, matrices);
}

// Waits first, since running jobs still use the records. They go back the way prepare_jobs got
// them, to the job system if there is one and otherwise to delete[]. The pointers and counts are
// reset, so a second call does nothing more.
void InstancedModelSet::free_jobs() {
    wait_frame_jobs();
    if (jobs_) {
        jobs_->free_jobs(instance_jobs);
        jobs_->free_jobs(part_jobs);
        for (JobRecord*& bin : part_bins) jobs_->free_jobs(bin);
    } else {
        delete[] instance_jobs;
        delete[] part_jobs;
        for (JobRecord*& bin : part_bins) delete[] bin;
    }
    instance_jobs = part_jobs = nullptr;
    for (int32_t b = 0; b < kPartJobBins; ++b) {
        part_bins[b] = nullptr;
        part_bin_counts[b] = 0;
    }
    part_bin_count = 0;
    part_job_count = 0;
}

int32_t texture_mip_skip(int32_t quality) { return quality <= 0 ? 3 : quality == 1 ? 2 : quality == 2 ? 1 : 0; }

// Lays out a texture array with one layer per listed texture and leaves out the largest mip_skip
// levels. A 1024 by 512 texture with 11 levels and a skip of 2 gives 256 by 128 with 9 levels, and
// level 2 of layer 1 is copied to place 1 * 9 + 0 = 9. Size, level count and format are read from
// the first texture alone, so the others have to share them.
TextureArrayPlan plan_texture_array(const std::vector<int32_t>& textures, ModelSetResources* resources, int32_t mip_skip) {
    TextureArrayPlan plan;
    if (textures.empty() || !resources) return plan;
    int32_t w, h, m, f;
    resources->texture_desc(textures[0], &w, &h, &m, &f);
    const int32_t skip = std::min(mip_skip, std::max(m - 1, 0));  // at least one level stays
    plan.flags = TextureArrayPlan::kFlags;
    plan.width = std::max(w >> skip, 1);
    plan.height = std::max(h >> skip, 1);
    plan.layers = static_cast<int32_t>(textures.size());
    plan.mips = std::max(m - skip, 1);
    plan.format = f;
    for (int32_t l = 0; l < plan.layers; ++l)
        for (int32_t src = skip; src < m; ++src)
            plan.copies.push_back({textures[static_cast<size_t>(l)], src, l * plan.mips + (src - skip)});
    return plan;
}

// Runs after each rebuild. The texture plans, the arrays and the baked clips are made once, while
// the job records are freed and built anew, because they hold addresses and sizes of arrays that
// the rebuild has refilled.
void InstancedModelSet::prepare_jobs(const unsigned char* bind_matrices) {
    if (!jobs_prepared)
        for (ModelTextureBatch& b : batches)
            for (int32_t slot = 0; slot < kModelTextureSlots; ++slot)
                b.arrays[slot] = plan_texture_array(b.textures[slot], resources_, texture_mip_skip(quality));
    free_jobs();
    if (!jobs_prepared) build_texture_arrays_gpu();
    // Without a device the instance data is written to plain memory of the same size, allocated on
    // first use.
    if (!device && !instance_buffer.storage)
        instance_buffer.storage.reset(new unsigned char[static_cast<size_t>(instance_buffer.element_size) * instance_buffer.element_count]);
    part_job_count = 0;
    for (int32_t g = 0; g < kModelGroups; ++g) {
        for (auto& list : part_lists[g]) {
            for (ModelPart* p : list.parts) {
                p->frame_block = frame_block;
                p->build_lod_records(instance_buffer.bind_handle);
                part_job_count += 1;
            }
        }
        const auto& kind1 = part_lists[g][1].parts;
        // The clips are baked once, against the skeleton of the first group whose kind 1 list
        // begins with a part that has a model.
        if (!jobs_prepared && !clip_buffer_built && !kind1.empty() && kind1[0]->model && animation_file_) {
            bake_animation_data(animation_file_, animation_file_size_, kind1[0]->model->skeleton, bind_matrices, clips, baked);
            clip_buffer_built = true;
            create_clip_buffer();
        }
    }
    // Gives null for a count of 0. free_jobs makes the same choice between job system and heap, so
    // the two must stay in step.
    auto allocate = [&](int32_t count) -> JobRecord* {
        if (count <= 0) return nullptr;
        if (jobs_) return jobs_->allocate_jobs(count, count);
        auto* r = new JobRecord[static_cast<size_t>(count)];
        std::memset(static_cast<void*>(r), 0, sizeof(JobRecord) * static_cast<size_t>(count));
        return r;
    };
    part_jobs = allocate(part_job_count);
    // Job order: the largest first, so that the long jobs do not start last.
    job_parts_.clear();
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (auto& list : part_lists[g])
            for (ModelPart* p : list.parts) job_parts_.push_back(p);
    // A stable sort keeps parts with equal counts in group and kind order, so the same placement
    // gives the same job order.
    std::stable_sort(job_parts_.begin(), job_parts_.end(),
                     [](const ModelPart* a, const ModelPart* b) { return a->instance_count > b->instance_count; });
    const int64_t n = static_cast<int64_t>(instances.size());
    int32_t j = 0;
    for (const ModelPart* cp : job_parts_) {
                ModelPart* p = const_cast<ModelPart*>(cp);
                JobRecord* r = &part_jobs[j++];
                r->context.descriptor = kModelPartJobType;
                r->context.argument = p->kind;
                r->has_argument = 1;
                r->input_count = 0;
                // Inputs are addresses and sizes, not copies. If one of these arrays moves or
                // changes length, the records have to be built again.
                job_add_input(r, p->frame_block, sizeof(void*));
                job_add_input(r, p->lods, sizeof p->lods);
                job_add_input(r, p->cells, sizeof p->cells);
                job_add_input(r, &instance_buffer, sizeof instance_buffer);
                job_add_input(r, tint, 16);
                job_add_input(r, instance_positions.data(), 16 * n);
                job_add_input(r, packed_instance_values.data(), 4 * n);
                job_add_input(r, &level, 4);
                job_add_input(r, &p->hidden, 1);
                job_add_input(r, &script_value, 4);
                job_add_input(r, &reserved_word, 4);
    }
    // Runners for the workers (with a job system only).
    part_bin_count = jobs_ ? std::clamp(jobs_->group->worker_count, 1, kPartJobBins) : 0;
    for (int32_t b = 0; b < part_bin_count; ++b) {
        part_bins[b] = allocate(1);
        part_bin_counts[b] = 1;
        JobRecord* r = part_bins[b];
        r->context.descriptor = kModelPartRunnerType;
        r->context.argument = b;  // the runner's own range of instances
        r->has_argument = 1;
        r->input_count = 0;
        job_add_input(r, this, sizeof(void*));
    }
    plan_instance_ranges();
    planned_piece_entries = 0;  // the parts' cells may have changed
    jobs_prepared = true;
    // True only if every instance's serial equals its index; the loop stops at the first that does
    // not.
    serials_are_indices = true;
    for (size_t i = 0; i < instances.size() && serials_are_indices; ++i)
        serials_are_indices = instances[i].serial == static_cast<int32_t>(i);
    instance_jobs = allocate(kInstanceJobCount);
    const int64_t m = n / kInstanceJobCount;
    for (int32_t i = 0; i < kInstanceJobCount; ++i) {
        JobRecord* r = &instance_jobs[i];
        const int64_t first = i * m;
        // The last job takes the remainder: 10 instances over 4 jobs would be shared as 2, 2, 2
        // and 4.
        const int64_t share = i == kInstanceJobCount - 1 ? m + n % kInstanceJobCount : m;
        r->context.descriptor = kModelInstanceJobType;
        r->context.argument = share;
        r->has_argument = 1;
        r->input_count = 0;
        // A job without instances gets null, since indexing an empty vector is undefined.
        job_add_input(r, share ? &instances[static_cast<size_t>(first)] : nullptr, share * static_cast<int64_t>(sizeof(ModelSetInstance)));
        job_add_input(r, this, sizeof(void*));
        job_add_input(r, share ? &playback[static_cast<size_t>(first)] : nullptr, share * static_cast<int64_t>(sizeof(PlaybackRecord)));
        job_add_input(r, &clips, sizeof clips);
        job_add_input(r, &clips.clip_map, sizeof clips.clip_map);
    }
}

void InstancedModelSet::plan_instance_ranges() {
    const int32_t n = static_cast<int32_t>(instances.size());
    // The first index (mod 8) whose instance starts a cache line: with 80-byte instances one in
    // four does when the array starts on a 16-byte boundary (else none: the lines at the bounds
    // are shared, which costs a little and changes nothing else).
    constexpr int32_t kLine = 64;
    const auto base = reinterpret_cast<uintptr_t>(instances.data());
    int32_t phase = 0;
    for (int32_t i = 0; i < 8; ++i)
        if ((base + sizeof(ModelSetInstance) * static_cast<size_t>(i)) % kLine == 0) {
            phase = i;
            break;
        }
    // The shown states (eight a line) start so that the instance at `phase` starts a line there too.
    shown_storage.assign(static_cast<size_t>(n) + 8, ModelShownState{});
    size_t first = 0;
    while (first < 7 && reinterpret_cast<uintptr_t>(shown_storage.data() + first + phase) % kLine != 0) ++first;
    shown_states = shown_storage.data() + first;
    const int32_t chunks = std::max(part_bin_count, 1) * kInstanceChunks;
    instance_bounds[0] = 0;
    // Each bound moves up to the next index that equals phase modulo 8, so neighbouring ranges do
    // not write to one cache line. For 100 instances, 4 chunks and phase 0 the bounds are 0, 32,
    // 56, 80 and 100. Bounds beyond the last chunk equal n, which makes their ranges empty.
    for (int32_t k = 1; k <= kPartJobBins * kInstanceChunks; ++k) {
        int32_t b = k >= chunks ? n : static_cast<int32_t>(static_cast<int64_t>(n) * k / chunks);
        while (b < n && ((b - phase) & 7) != 0) ++b;
        instance_bounds[k] = std::max(b, instance_bounds[k - 1]);
    }
}

// Cuts each part into runs of whole cells with at least size entries, so that several runners can
// share a large part. With a size of 100 and cells of 60, 70 and 10 entries followed by empty
// ones, the first piece covers cells 0 and 1 with 130 entries and the second the rest. entry_begin
// is the number of the part's entries before the piece.
void InstancedModelSet::plan_part_pieces() {
    const int32_t size = std::max(piece_entries, 1);
    // The plan is kept until the size changes or prepare_jobs sets planned_piece_entries to 0
    // because the cells may differ.
    if (planned_piece_entries == size) return;
    planned_piece_entries = size;
    if (part_progress_count < static_cast<int32_t>(job_parts_.size())) {
        part_progress_count = static_cast<int32_t>(job_parts_.size());
        // The elements hold atomics, which cannot be moved, so a larger array replaces the old one
        // instead of growing it.
        part_progress.reset(new ModelPartProgress[static_cast<size_t>(part_progress_count)]);
    }
    part_pieces.clear();
    for (size_t j = 0; j < job_parts_.size(); ++j) {
        const ModelPart* p = job_parts_[j];
        ModelPartProgress& progress = part_progress[j];
        progress.first_piece = static_cast<int32_t>(part_pieces.size());
        int32_t entries = 0;
        ModelPartPiece piece{p, static_cast<int32_t>(j), 0, 0, 0, 0, {}, {}};
        for (int32_t c = 0; c < kModelCells; ++c) {
            entries += static_cast<int32_t>(p->cells[c].entries.size());
            piece.cell_end = c + 1;
            // The last cell closes a piece whatever its size, so even a part with no entries has
            // one piece.
            if (entries - piece.entry_begin >= size || c == kModelCells - 1) {
                part_pieces.push_back(piece);
                piece.cell_begin = c + 1;
                piece.entry_begin = entries;
            }
        }
        progress.piece_count = static_cast<int32_t>(part_pieces.size()) - progress.first_piece;
        progress.counted.store(0, std::memory_order_relaxed);
        // begin_runner_frame skips 0 as a frame serial, so 0 stands for no frame.
        progress.ready_frame.store(0, std::memory_order_relaxed);
        progress.write = false;
        progress.lod_of_entry.resize(static_cast<size_t>(entries));
    }
}

void InstancedModelSet::wait_frame_jobs() {
    if (!frame_jobs || !jobs_) return;
    // The frame's jobs run on the workers alone, as every submission does: a waiting thread that
    // joined them would put one runner more than there are processors on a group that has one
    // worker per processor, and a runner without a processor holds up every piece that waits
    // for its counts. For the same reason the thread sleeps until the last runner is out (a
    // spinning waiter would share a processor with a runner on such a group); the job waits
    // that follow are then short, and only they say that the runners' records are free.
    for (int32_t left; (left = runners_left.load(std::memory_order_acquire)) != 0;) runners_left.wait(left, std::memory_order_acquire);
    for (JobWaitHandle*& h : bin_jobs) {
        if (!h) continue;
        jobs_->wait(h);
        jobs_->release_wait(h);
        h = nullptr;
    }
    frame_jobs = nullptr;
}

// Runs the whole frame on the calling thread, the instance jobs before the part jobs. frame_jobs
// stays null, so there is nothing to wait for, and draw recognises the frame by
// instance_buffer.mapped.
void InstancedModelSet::run_frame_jobs_inline(float dt) {
    if (!instance_jobs) return;
    frame_step = dt;
    map_instance_buffer();
    run_array_inline(instance_jobs, kInstanceJobCount);
    run_array_inline(part_jobs, part_job_count);
}

bool InstancedModelSet::begin_runner_frame(float dt) {
    frame_step = dt;
    map_instance_buffer();
    if (part_bin_count == 0) return false;
    // The pieces and progress records may be rebuilt here, which is possible only because no
    // runner has been submitted yet.
    plan_part_pieces();
    // Published to the runners by their submission.
    if (++frame_serial == 0) frame_serial = 1;
    for (ChunkCursor& c : chunk_cursors) c.next.store(0, std::memory_order_relaxed);
    instance_chunks_done.store(0, std::memory_order_relaxed);
    part_cursor.store(0, std::memory_order_relaxed);
    write_cursor.store(0, std::memory_order_relaxed);
    // wait_frame_jobs sleeps until this reaches 0, so it is set before the first runner can
    // finish.
    runners_left.store(part_bin_count, std::memory_order_relaxed);
    return true;
}

void InstancedModelSet::run_frame_jobs(float dt) {
    if (!jobs_) {
        run_frame_jobs_inline(dt);
        return;
    }
    if (!instance_jobs) return;
    // The runners of the frame before must be out before their records and cursors are used again.
    wait_frame_jobs();
    WorkerGroup* group = jobs_->group;
    // claim_worker returns 0 when it has no worker to give. The claim is all or nothing: with
    // fewer workers than runners, those already claimed are given back and the frame runs inline.
    int32_t slots[kPartJobBins] = {};
    int32_t claimed = 0;
    while (claimed < part_bin_count && (slots[claimed] = JobSystem::claim_worker(group)) != 0) ++claimed;
    if (claimed < part_bin_count) {
        // Workers held by claims that run nothing (a script's job tickets): the runners need one
        // each, so this frame's jobs run here.
        for (int32_t b = 0; b < claimed; ++b) JobSystem::unclaim_worker(group, slots[b]);
        run_frame_jobs_inline(dt);
        return;
    }
    if (!begin_runner_frame(dt)) return;
    uint32_t mask = 0;
    // Every worker gets its record before any is woken, and one mask wakes them together: slots 1
    // and 3 give 2 | 8 = 10.
    for (int32_t b = 0; b < part_bin_count; ++b) {
        JobSystem::set_worker_jobs(group, part_bins[b], slots[b]);
        mask |= 1u << slots[b];
    }
    JobSystem::wake_workers(group, mask);
    for (int32_t b = 0; b < part_bin_count; ++b) bin_jobs[b] = JobSystem::submit(group, slots[b], kModelJobCompletion);
    // A handle here marks the frame as running; wait_frame_jobs returns at once while it is null.
    frame_jobs = bin_jobs[0];
}

void InstancedModelSet::draw(std::vector<ModelDrawCommand>& commands) {
    if (!visible) return;
    colour_table_dirty = false;  // the colour block takes the table with the draw
    // Taken before the wait, which sets frame_jobs to null.
    const bool had_jobs = frame_jobs != nullptr || instance_buffer.mapped;
    // The instance counts and offsets read below are the jobs' results, so the wait has to come
    // first.
    wait_frame_jobs();
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t k = 0; k < kModelKinds; ++k) {
            // At level 0 only the parts of kind 0 are drawn.
            if (k != 0 && level == 0) continue;
            for (const ModelPart* p : part_lists[g][k].parts)
                for (int32_t l = 0; l < kModelLods; ++l) {
                    const ModelLodRecord& lod = p->lods[l];
                    if (lod.instance_count == 0) continue;
                    for (const ModelDrawItem& item : lod.items) {
                        if (static_cast<int32_t>(commands.size()) >= kDrawCommandCapacity) {
                            report("draw command dropped: list full");
                            continue;
                        }
                        // The command points to the part and to an item inside its LOD record, so
                        // it is valid until the next build_lod_records or release_gpu.
                        commands.push_back({p, l, &item, lod.instance_count, lod.binding_offsets[0]});
                    }
                }
        }
    if (had_jobs) {
        // The jobs write through this mapping, so it ends only after the wait above.
        if (device && gpu_instances.mapped) {
            device->immediate->unmap_buffer(&gpu_instances.range, gpu_instances.buffer);
            gpu_instances.mapped = nullptr;
            gpu_instances.mapped_flag = 0;
        }
        finish_instance_frame();
    }
}

// Ends the use of the mapped region and moves on to the next one, going round element_count
// regions in turn. With 3 regions, frame counter 4 writes at 4 % 3 = 1 stride from the start.
void InstancedModelSet::finish_instance_frame() {
    instance_buffer.mapped = false;
    instance_buffer.base = nullptr;
    instance_buffer.frame_counter += 1;
    if (device) gpu_instances.advance();
    instance_buffer.write_base = static_cast<int64_t>(instance_buffer.frame_counter % instance_buffer.element_count) * instance_buffer.stride;
}

// free_jobs leads because it waits for runners that use what is released below. Textures and
// models go back to resources_ while the batches and parts still name them, and only then are the
// lists emptied.
void InstancedModelSet::release_gpu() {
    free_jobs();
    release_gpu_objects();
    if (resources_)
        for (ModelTextureBatch& b : batches)
            for (auto& list : b.textures) {
                for (int32_t tex : list)
                    if (tex) resources_->release_texture(tex);
                list.clear();
            }
    batches.clear();
    for (auto& group : part_lists)
        for (auto& list : group) {
            for (ModelPart*& p : list.parts) {
                if (p->model && resources_) resources_->release_model(p->model);
                delete p;
                p = nullptr;
            }
            list.parts.clear();
        }
    clear_instance_names(instances);
    instance_positions.clear();
    packed_instance_values.clear();
    playback.clear();
    shown_storage.clear();
    shown_states = nullptr;
    instance_buffer.storage.reset();
    instance_buffer.base = nullptr;
    baked.elements.clear();
}

// The tier limits the level to 0, 25, 50 or 100. A value of 80 becomes 25 at tier 1 and stays 80
// at tier 3, and a negative value becomes 0.
void InstancedModelSet::set_level_capped(int32_t value, int32_t tier) {
    const int32_t cap = tier == 0 ? 0 : tier == 1 ? 25 : tier == 2 ? 50 : 100;
    level = std::max(0, std::min(value, cap));
}

void InstancedModelSet::set_kind1_hidden(bool hidden) {
    for (auto& group : part_lists)
        for (ModelPart* p : group[1].parts) p->hidden = hidden ? 1 : 0;
}

// Rebuilds each level's draw items and bounds from the model's sub-meshes, then resets its counts
// and bindings. Without a model the levels are left with no items, so draw emits nothing for the
// part.
void ModelPart::build_lod_records(uint16_t instance_bind_handle) {
    // Counts the levels in use by stepping up whenever a sub-mesh reaches the current count: lods
    // 0, 0, 1 give 2. This relies on the sub-meshes being listed by rising lod.
    int32_t L = 0;
    if (model)
        for (const ModelSubMesh& m : model->sub_meshes)
            if (L <= m.lod && L < kModelLods) L += 1;
    for (int32_t l = 0; l < kModelLods; ++l) {
        ModelLodRecord& lod = lods[l];
        lod.items.clear();
        std::memset(lod.bounds_min, 0, sizeof lod.bounds_min);
        std::memset(lod.bounds_max, 0, sizeof lod.bounds_max);
        if (l >= L || !model) continue;
        // The first box replaces the zeroed bounds; a minimum and maximum against them would pull
        // the origin into the box.
        bool first = true;
        for (const ModelSubMesh& m : model->sub_meshes) {
            if (m.lod != l) continue;
            for (int i = 0; i < 4; ++i) {
                lod.bounds_min[i] = first ? m.box_min[i] : std::min(lod.bounds_min[i], m.box_min[i]);
                lod.bounds_max[i] = first ? m.box_max[i] : std::max(lod.bounds_max[i], m.box_max[i]);
            }
            first = false;
            ModelDrawItem item{};
            item.program_id = program_id;
            std::memcpy(item.buffers, m.buffers, sizeof item.buffers);
            std::memcpy(item.buffer_strides, m.strides, sizeof item.buffer_strides);
            std::memcpy(item.buffer_offsets, m.offsets, sizeof item.buffer_offsets);
            // Without a stored binding count, the nonzero handles among the first two buffers are
            // counted, so 5 and 0 give 1.
            item.buffer_count = m.binding_count ? std::min(m.binding_count, 16) : (m.buffers[0] != 0) + (m.buffers[1] != 0);
            item.stream_count = m.stream_count;
            item.index_32bit = m.index_32bit;
            item.sub_mesh_code = m.code;
            std::memcpy(item.draw_args, m.draw_args, sizeof item.draw_args);
            item.draw_kind = m.draw_kind;
            lod.items.push_back(item);
        }
    }
    // A level with no items copies the last level that had some, so a part with two levels still
    // draws at the coarser ones. Empty levels before the first filled one stay empty.
    const ModelLodRecord* previous = nullptr;
    for (ModelLodRecord& lod : lods) {
        if (!lod.items.empty()) {
            previous = &lod;
        } else if (previous) {
            lod.items = previous->items;
            std::memcpy(lod.bounds_min, previous->bounds_min, sizeof lod.bounds_min);
            std::memcpy(lod.bounds_max, previous->bounds_max, sizeof lod.bounds_max);
        }
        lod.instance_count = 0;
        lod.binding_count = 1;
        std::memset(lod.bindings, 0, sizeof lod.bindings);
        std::memset(lod.binding_flags, 0, sizeof lod.binding_flags);
        std::memset(lod.binding_offsets, 0, sizeof lod.binding_offsets);
        // Binding 0 is the instance buffer; draw passes on the offset at the same index.
        lod.bindings[0] = instance_bind_handle;
        lod.binding_flags[0] = 32;
    }
}

// Finds the event by which the instance could leave its clip for target at exactly its current
// frame. Frames are counted from the clip's start, so frame 47 of a clip starting at 40 looks for
// an event at 7. Null means that there is no such event, or that the offset and the clock together
// have reached 1.
const BakedClipEvent* InstancedModelSet::find_next(int32_t target, const ModelSetInstance* instance, const BakedClipTables& tables,
                                              float time_offset) {
    if (time_offset + instance->clock >= kEventThreshold) return nullptr;
    const ClipEventMap* map = tables.find_events(instance->clip_id);
    if (!map) return nullptr;
    const int32_t t = map->targets.find(target);
    if (t >= map->targets.capacity()) return nullptr;
    const auto* entry = reinterpret_cast<const ClipEventTarget*>(map->targets.slot(t));
    const int32_t elapsed = instance->frame - instance->clip_start;
    int32_t lo = 0, hi = entry->events.count;
    if (hi == 0) return nullptr;
    // A bisection that needs the events in rising frame order. With events at 2, 5 and 9 and
    // elapsed 2, index 1 is too high, so hi becomes 1 and the index 0; that equals lo, and the
    // last check returns event 0.
    int32_t index = static_cast<int32_t>(static_cast<float>(hi) * kHalf);
    for (;;) {
        const BakedClipEvent& e = entry->events.as<BakedClipEvent>(index);
        if (e.frame == elapsed) return &e;
        if (e.frame < elapsed) lo = index;
        else hi = index;
        index = static_cast<int32_t>(static_cast<float>(lo + hi) * kHalf);
        if (index == lo || index == hi) {
            // The bisection ends as soon as the index repeats a bound; lo itself may still match.
            const BakedClipEvent& last = entry->events.as<BakedClipEvent>(lo);
            return last.frame == elapsed ? &last : nullptr;
        }
    }
}

// Switches the instance to clip by way of the event's transition. The cursor, range and next frame
// come from the transition clip, or from clip itself when none is found, while the start, end and
// current frame are those of clip. The event must not be null.
void InstancedModelSet::bind_clip(const BakedClipEvent* event, const BakedClipEntry* clip, ModelSetInstance* instance, int32_t clip_id,
                                  const BakedClipTables& tables) {
    const BakedClipEntry* t = tables.find_clip(event->transition_clip_key);
    if (!t) t = clip;
    instance->event_cursor[0] = t->first_frame;
    instance->event_cursor[1] = t->end_frame;
    instance->event_range[0] = t->first_frame;
    instance->event_range[1] = t->first_frame + 1;
    instance->clip_start = frame16(clip->first_frame);
    instance->clip_end = frame16(clip->end_frame);
    instance->frame = frame16(clip->first_frame);
    instance->next_frame = frame16(t->first_frame);
    // The new reference is taken before the old one is dropped: if both are the same name, the
    // other order could free it in between.
    NameHandle* name = name_add_ref(clip->name);
    name_release(instance->clip_name);
    instance->clip_name = name;
    instance->clip_id = clip_id;
}

// Gives each instance a random clip from list_b if it uses the alternate clips and from list_a
// otherwise. Names with no baked clip are left out, and an instance whose list ends up empty keeps
// what it has.
void InstancedModelSet::assign_clips(const std::vector<std::string>& list_a, const std::vector<std::string>& list_b, bool restart) {
    wait_frame_jobs();  // the instance jobs write what is assigned here
    std::vector<const BakedClipEntry*> a, b;
    for (const auto& n : list_a)
        if (const BakedClipEntry* e = clips.find_clip(static_cast<int32_t>(hash_name_lower32(n.c_str())))) a.push_back(e);
    for (const auto& n : list_b)
        if (const BakedClipEntry* e = clips.find_clip(static_cast<int32_t>(hash_name_lower32(n.c_str())))) b.push_back(e);
    for (ModelSetInstance& m : instances) {
        const auto& list = m.alt_clips ? b : a;
        if (list.empty()) continue;
        const BakedClipEntry* clip = list[static_cast<size_t>(lcg31_advance(random_state)) % list.size()];
        const int32_t range = clip->end_frame - clip->first_frame;
        // An empty clip would also make the modulo below divide by zero.
        if (range <= 0) continue;
        // With first_frame 40, end_frame 100 and a draw of 130, the start is 40 + 130 % 60 = 50.
        // It is drawn even if it goes unused, so the sequence does not depend on what the instance
        // is playing.
        const int32_t start = clip->first_frame + lcg31_advance(random_state) % range;
        PlaybackRecord& p = playback[static_cast<size_t>(m.serial)];
        // A request left from an earlier call is dropped first, so it cannot override the clip
        // chosen now.
        if (p.pending) p = PlaybackRecord{&m, nullptr, 0};
        // Once its delay has run out, an instance can change now if its current clip has an event
        // for the new one at this frame.
        if (m.delay_remaining <= 0) {
            if (const BakedClipEvent* e = find_next(clip->name_hash, &m, clips, scaled_value)) {
                bind_clip(e, clip, &m, clip->name_hash, clips);
                continue;
            }
        }
        // With no clip yet there is nothing to leave, and a restart does not wait for an event, so
        // both begin at the drawn frame.
        if (m.clip_id == 0 || restart) {
            bind_at_once(m, *clip, start);
            continue;
        }
        // Stored as pending in the playback records, which are an input of the instance jobs.
        p = PlaybackRecord{&m, clip, 1};
    }
}
