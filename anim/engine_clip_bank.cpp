/*
 * Turns the bytes of a clip bank into checked clip entries, samples single joints from them, and
 * plays clips on a node's pose through a small two-node graph. Binding a bank copies the asset's
 * bytes, and the clip entries, track targets and players all point into that copy, so a bank must
 * stay bound while its players live. A player builds a rig from its clip's tracks, binds the graph
 * and enters itself in a global list. The owner advances each player's time, and run_clip_players
 * then evaluates the whole list as one batch.
 */
#include "anim/engine_clip_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "anim/anim_graph_nodes.h"
#include "anim/clip_library.h"
#include "script/binding/bounded_name_set.h"
#include "anim/clips/anim_clip.h"
#include "anim/clips/graph_eval.h"
#include "render/pose.h"
#include "render/render_object.h"
#include "render/scene_container.h"
#include "script/binding/engine_services.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/tick_time.h"
#include "script/modules/anim_graph.h"
#include "script/modules/clip_tables.h"

namespace {

// Copies the bytes instead of casting the pointer, so p need not be aligned.
uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A graph's rig for one clip on one skeleton, in the rig blob form the clip bindings read: one
// channel slot per track of the clip (its track descriptor), one channel record per animated
// joint listing its rotation, translation and scale slots, and the joints' names.
class ClipRig final : public RigAsset {
public:
    // Works in two stages: it first groups the clip's tracks by joint name into channels, then
    // lays everything out as one block of bytes. False means the names do not fit or the finished
    // blob fails its own check; the player then stays unbound.
    bool build(const uint8_t* bank, const BankClip& clip) {
        std::vector<std::string> names;
        std::vector<RigChannelRecord> channels;
        std::vector<std::array<int32_t, 3>> slot_of;  // per channel: 1 + the slot of its rotation, translation, scale
        for (uint32_t i = 0; i < clip.track_count; ++i) {
            const char* name = reinterpret_cast<const char*>(bank + clip.targets[i].name);
            const uint32_t type = clip.targets[i].type;
            // A track of another type gets no channel here, but it still has its descriptor in the
            // slot list, so slot numbers and track numbers stay equal.
            if (type != kTrackRotation && type != kTrackTranslation && type != kTrackScale) continue;
            // A name not found yields an index equal to the size, which is just where the new name
            // and its channel are appended. Names, channels and slot_of therefore share one index.
            size_t at = std::find(names.begin(), names.end(), name) - names.begin();
            if (at == names.size()) {
                names.emplace_back(name);
                RigChannelRecord r{};
                r.name_index = static_cast<int32_t>(at);
                channels.push_back(r);
                slot_of.push_back({0, 0, 0});
            }
            RigChannelRecord& r = channels[at];
            if (r.flags & type) continue;  // one track of each kind a joint
            r.flags = static_cast<uint16_t>(r.flags | type);
            // Stored plus one so that 0 can mean no track: a translation on track 5 is kept as 6
            // and written out below as slot 5.
            slot_of[at][type == kTrackRotation ? 0 : type == kTrackTranslation ? 1 : 2] = static_cast<int32_t>(i) + 1;
        }
        for (size_t c = 0; c < channels.size(); ++c) {
            RigChannelRecord& r = channels[c];
            // Packs the slots in the order rotation, translation, scale, whatever the order of the
            // tracks. A joint with translation on track 3 and rotation on track 7 gets slots {7,
            // 3} and a slot_count of 2.
            for (int k = 0; k < 3; ++k)
                if (slot_of[c][k]) r.slots[r.slot_count++] = static_cast<uint16_t>(slot_of[c][k] - 1);
        }
        const uint32_t c = clip.track_count, n = static_cast<uint32_t>(channels.size());
        // Each list starts with a 4-byte count, followed by 8 bytes a track or 72 bytes a channel.
        // For 3 tracks on 1 joint the slots start at 24, the channels at 24 + 4 + 24 = 52 and the
        // names at 52 + 4 + 72 = 128.
        const size_t slots_at = 24, channels_at = slots_at + 4 + 8 * size_t{c}, names_at = channels_at + 4 + 72 * size_t{n};
        // The text follows 4 bytes and one 16-bit offset per name. With the single name "hip" it
        // starts at 6 and ends at 10, counting the terminator.
        size_t text = 4 + 2 * size_t{n};
        std::vector<uint16_t> offsets;
        for (const std::string& s : names) {
            offsets.push_back(static_cast<uint16_t>(text));
            text += s.size() + 1;
        }
        // Name offsets are 16-bit and relative to names_at. The offsets narrowed above are used
        // only when the whole text fits, so none of them can have been cut short.
        if (text > 0xFFFF) return false;
        // The zero fill also supplies the bytes nothing below writes: the first 12 of the blob and
        // the first 4 of the name area.
        bytes_.assign(names_at + text, 0);
        const int32_t header[3] = {static_cast<int32_t>(slots_at), static_cast<int32_t>(channels_at), static_cast<int32_t>(names_at)};
        std::memcpy(bytes_.data() + 12, header, sizeof header);
        std::memcpy(bytes_.data() + slots_at, &c, 4);
        for (uint32_t i = 0; i < c; ++i) {
            const AnimTrackDesc d{static_cast<uint16_t>(clip.targets[i].type), 0, 0, 0};
            std::memcpy(bytes_.data() + slots_at + 4 + 8 * i, &d, 8);
        }
        std::memcpy(bytes_.data() + channels_at, &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            std::memcpy(bytes_.data() + channels_at + 4 + 72 * i, &channels[i], 72);
            std::memcpy(bytes_.data() + names_at + 4 + 2 * i, &offsets[i], 2);
            std::memcpy(bytes_.data() + names_at + offsets[i], names[i].c_str(), names[i].size() + 1);
        }
        return RigBlob::check(bytes_.data(), bytes_.size());
    }
    int32_t name_to_key(uint32_t) const override { return -1; }
    void* key_to_object(int32_t) const override { return nullptr; }
    // Null until build has laid out the bytes. The pointer stays good as long as build is not run
    // again.
    const unsigned char* blob() const override { return bytes_.empty() ? nullptr : bytes_.data(); }
    size_t blob_size() const override { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

class EnginePlayer;
// The bound players now alive, not owned here: the constructor adds a player and the destructor
// takes it out. There is no lock, so players must not be made or destroyed while another thread
// walks the list.
std::vector<EnginePlayer*> g_players;
int64_t g_graphs_run = 0;

// A clip playing on a node's skeleton: the graph {sample the clip, write the pose} bound to the
// node's pose, its sample time advanced by the owner.
class EnginePlayer final : public ClipBankPlayer {
public:
    // The graph nodes hold addresses of this object's own members, and the binding is given the
    // addresses of the rig and the writer, so a player must stay where it was built and never be
    // copied or moved.
    EnginePlayer(const uint8_t* bank, const BankClip& clip, Pose* pose, int64_t now) : start_(now) {
        map_.resize(clip.track_count);
        // The identity map: track i writes slot i, matching the slot list that ClipRig lays out.
        for (uint32_t i = 0; i < clip.track_count; ++i) map_[i] = static_cast<int16_t>(i);
        std::memset(&sample_, 0, sizeof sample_);
        std::memset(&writer_, 0, sizeof writer_);
        sample_.type = 7;
        sample_.flag = 1;  // starts from the channel defaults
        *sample_.param_int(8) = 0;
        *sample_.param_ptr(24) = const_cast<AnimClip*>(clip.record);
        *sample_.param_ptr(32) = map_.data();
        writer_.type = 9;
        writer_.input_count = 1;
        // The writer is the root of the graph and pulls its pose from the sampler.
        writer_.inputs[0] = &sample_;
        // The order matters: the binding reads the rig, so the rig must be built and the map
        // checked before it is created. When a step fails the rest are skipped and the player
        // never enters the list.
        bound_ = rig_.build(bank, clip) && AnimClip::check_map(clip.record, map_.data(), static_cast<int32_t>(clip.track_count)) &&
                 binding_.create(&rig_, &writer_, pose, 0, nullptr);
        if (bound_) {
            binding_.record->active = 1;
            g_players.push_back(this);
        }
    }
    // Leaves the list before the binding is destroyed, so that the list never holds a player with
    // a dead binding. For a player that failed to bind the removal finds nothing.
    ~EnginePlayer() override {
        g_players.erase(std::remove(g_players.begin(), g_players.end(), this), g_players.end());
        if (bound_) binding_.destroy();
    }
    bool bound() const { return bound_; }
    void advance(int64_t now) override {
        int64_t elapsed;
        // A clock that was set back, or a difference that overflows, counts as no time: start 1000
        // and now 900 give -100, which becomes 0. The time is not wrapped at the clip's length
        // here.
        if (__builtin_sub_overflow(now, start_, &elapsed) || elapsed < 0) elapsed = 0;
        *sample_.param_float(12) = static_cast<float>(static_cast<double>(elapsed) * kSecondsPerTick);
    }
    const ClipBinding* binding() const { return &binding_; }

private:
    int64_t start_;
    std::vector<int16_t> map_;
    AnimNodeSource sample_;
    AnimNodeSource writer_;
    ClipRig rig_;
    ClipBinding binding_{};
    bool bound_ = false;
};

class EngineClipBank final : public ClipBank {
public:
    static constexpr const char* kUser = "clip bank";

    explicit EngineClipBank(AssetService* service) : service_(service) {}
    ~EngineClipBank() override { engine_heap().free(bytes_); }

    // An asset that is not loaded yet leaves the bank empty without a report, so ready() stays
    // false and bind can be called again later. The bytes are copied, so nothing here reads the
    // asset's own buffer afterwards.
    void bind(AssetHandle* asset, int32_t, const void*) override {
        unbind(nullptr);
        if (!asset) return;
        if (!g_clip_bank_asset_hooks.loaded_bytes) {
            engine_report_missing_operation("asset bytes", kUser);
            return;
        }
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!g_clip_bank_asset_hooks.loaded_bytes(asset, &data, &size) || !data) return;
        // The 16-byte alignment is what makes the clip records usable in place, since
        // read_clip_bank accepts only record offsets that are multiples of 16.
        bytes_ = static_cast<uint8_t*>(engine_heap().allocate(std::max<uint32_t>(size, 16), 16));
        if (!bytes_) return;
        std::memcpy(bytes_, data, size);
        size_ = size;
        // Set before the check because it marks the asset the bank stands for; it is taken back
        // below when the bank is refused.
        asset_ = asset;
        if (!read_clips()) {
            if (g_clip_bank_asset_hooks.report_problem)
                g_clip_bank_asset_hooks.report_problem(service_, asset, kUser,
                                                       "is not a clip bank (damaged or of another kind); its clips do not play");
            else
                engine_report_missing_operation("asset problem report", kUser);
            clips_.clear();
            engine_heap().free(bytes_);
            bytes_ = nullptr;
            size_ = 0;
            asset_ = nullptr;
        }
    }
    // The clip entries point into the bytes, so they are dropped before the bytes are freed.
    // Clearing reported_ lets a bank without a path name its missing clips again after the next
    // bind.
    void unbind(AssetHandle*) override {
        clips_.clear();
        engine_heap().free(bytes_);
        bytes_ = nullptr;
        size_ = 0;
        asset_ = nullptr;
        reported_.clear();
    }
    bool ready() const override { return bytes_ != nullptr; }
    // Nothing to do, since each player keeps its own time.
    void advance(int64_t) override {}

    // The address of the record's period serves as the clip's handle. clip_of compares that
    // address and not the number, so callers must pass back this very pointer.
    const float* find_clip(const char* name) const override {
        const BankClip* c = clip(name);
        return c ? &c->record->period : nullptr;
    }
    // Gives the first track that animates the joint. One is enough, because sample_track uses only
    // its name and gathers the joint's other tracks itself.
    const void* find_track(const float* record, uint32_t joint_hash) const override {
        const BankClip* c = clip_of(record);
        if (!c) return nullptr;
        for (uint32_t i = 0; i < c->track_count; ++i)
            if (hash_name32(name_at(c->targets[i].name)) == joint_hash) return &c->targets[i];
        return nullptr;
    }
    // The joint's tracks of the clip sampled at the time: rotation, translation and scale (the
    // identity's parts where the clip has none).
    QuatTransform sample_track(const float* record, const void* track, float seconds) const override {
        const BankClip* c = clip_of(record);
        if (!c || !track) return QuatTransform::identity();
        return sample_bank_joint(bytes_, *c, name_at(static_cast<const ClipBankTarget*>(track)->name), seconds);
    }
    // The caller owns the returned player and deletes it to stop the clip. On failure the result
    // is null and the node keeps its transform, as the matrix is set only once the player is
    // bound.
    ClipBankPlayer* start_player(SceneNode* node, const char* name, float x, float z, const float heading[2],
                                 int64_t now) override {
        const BankClip* c = clip(name);
        Pose* pose = node && node->render_object ? node->render_object->pose : nullptr;
        // Comes before the pose test, so a missing clip is named even for a node that has no pose.
        // An empty bank stays silent.
        if (!c && bytes_) report_missing_clip(name);
        if (!c || !pose) return nullptr;
        auto* player = new EnginePlayer(bytes_, *c, pose, now);
        if (!player->bound()) {
            delete player;
            return nullptr;
        }
        // The node stands at the planar position, turned to the heading (sine, cosine) about y.
        const float angle = std::atan2(heading ? heading[0] : 0.0f, heading ? heading[1] : 1.0f);
        const float s = std::sin(angle), co = std::cos(angle);
        // A heading of (1, 0) gives s = 1 and co = 0, so the z axis at elements 8 to 10 becomes
        // (1, 0, 0). Going through the angle makes the heading's length irrelevant, and the node's
        // height is set to 0.
        const float m[16] = {co, 0, -s, 0, 0, 1, 0, 0, s, 0, co, 0, x, 0, z, 1};
        node->set_world_matrix(m);
        return player;
    }

private:
    const char* name_at(uint32_t offset) const { return reinterpret_cast<const char*>(bytes_ + offset); }
    // Goes from the name's hash to a hash pair, from the pair to a record index, and from there to
    // the checked entry. The index comes from the file, so it is tested against the list before
    // use.
    const BankClip* clip(const char* name) const {
        if (!bytes_ || !name) return nullptr;
        const auto* table = reinterpret_cast<const ClipTable*>(bytes_);
        const int32_t pair = table->find_pair(clip_name_hash(name));
        if (pair < 0) return nullptr;
        const int32_t index = table->pairs()[pair].record;
        return index >= 0 && static_cast<size_t>(index) < clips_.size() && clips_[static_cast<size_t>(index)].record
                   ? &clips_[static_cast<size_t>(index)]
                   : nullptr;
    }
    const BankClip* clip_of(const float* record) const {
        for (const BankClip& c : clips_)
            if (c.record && &c.record->period == record) return &c;
        return nullptr;
    }
    bool read_clips() { return read_clip_bank(bytes_, size_, &clips_); }
    // A clip name the bank lacks plays nothing: said once for each name, with the bank's file.
    // Clip names fold case, so "Run" and "run" are one name; the banks bound to one file (a prop
    // list's each) share what was said.
    void report_missing_clip(const char* name) {
        const std::string text = name ? name : "";
        std::string folded = text;
        for (char& c : folded) c = static_cast<char>(fold_ascii_upper(static_cast<unsigned char>(c)));
        const char* path = g_clip_bank_asset_hooks.asset_path ? g_clip_bank_asset_hooks.asset_path(service_, asset_) : nullptr;
        if (path) {
            static std::mutex reported_lock;
            static BoundedNameSet reported_for_files;
            // The static set is shared by all banks, so the lock covers the test and the insertion
            // together.
            std::lock_guard<std::mutex> lock(reported_lock);
            // The key joins path and folded name with a line break, so the same clip missing from
            // two files is reported for each.
            if (!reported_for_files.insert(std::string(path) + '\n' + folded)) return;
        } else {
            // Without a path there is no file to share the report under, so this bank keeps its
            // own list.
            if (std::find(reported_.begin(), reported_.end(), folded) != reported_.end()) return;
            reported_.push_back(folded);
        }
        if (!g_clip_bank_asset_hooks.report_problem) {
            engine_report_missing_operation("asset problem report", kUser);
            return;
        }
        // The message shows the name as the caller spelled it; only the key is folded.
        const std::string problem = "has no clip '" + text + "'; it does not play";
        g_clip_bank_asset_hooks.report_problem(service_, asset_, kUser, problem.c_str());
    }

    AssetService* service_;
    AssetHandle* asset_ = nullptr;
    std::vector<std::string> reported_;
    uint8_t* bytes_ = nullptr;
    uint32_t size_ = 0;
    std::vector<BankClip> clips_;
};

}  // namespace

// All or nothing: a single bad clip empties the list. The entries point into bytes, so the buffer
// must stay in place, unmoved, as long as they are used.
bool read_clip_bank(const uint8_t* bytes, uint32_t size, std::vector<BankClip>* clips) {
    clips->clear();
    // The size test comes first so that the header words can be read at all.
    if (!bytes || size < 28 || read_u32(bytes) != kClipBankTag || read_u32(bytes + 4) != kClipBankVersion ||
        read_u32(bytes + 8) != size || !ClipTable::check(bytes, size))
        return false;
    const auto* table = reinterpret_cast<const ClipTable*>(bytes);
    const int32_t n = table->record_count();
    clips->assign(static_cast<size_t>(std::max(n, 0)), BankClip{});
    // The name must start inside the file and end there too; later string compares rely on finding
    // that terminator.
    auto name_ok = [&](uint32_t at) { return at < size && std::memchr(bytes + at, 0, size - at) != nullptr; };
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* words = reinterpret_cast<const uint8_t*>(table->records() + i) + 24;
        const uint32_t record = read_u32(words), targets = read_u32(words + 4);
        // The tests run from left to right, so size - record is taken only once record is known to
        // be below size.
        if (record == 0 || record % 16 != 0 || record >= size || !AnimClip::check(bytes + record, size - record)) {
            clips->clear();
            return false;
        }
        const auto* clip = reinterpret_cast<const AnimClip*>(bytes + record);
        // A misaligned or outlying offset becomes the count 0xFFFFFFFF, which the limit of 0xFFFF
        // below always refuses. Since size is at least 28, size - 4 cannot wrap.
        const uint32_t count = targets % 4 == 0 && targets <= size - 4 ? read_u32(bytes + targets) : 0xFFFFFFFFu;
        // The count must match the record's own tracks and fit in the file: with size 100 and
        // targets at 60, (100 - 60 - 4) / 8 leaves room for 4 targets.
        if (count != uint32_t{clip->animated_count} + clip->constant_count || count > 0xFFFF || (size - targets - 4) / 8 < count) {
            clips->clear();
            return false;
        }
        const auto* list = reinterpret_cast<const ClipBankTarget*>(bytes + targets + 4);
        for (uint32_t k = 0; k < count; ++k)
            if (!name_ok(list[k].name)) {
                clips->clear();
                return false;
            }
        (*clips)[static_cast<size_t>(i)] = BankClip{clip, list, count};
    }
    return true;
}

// Samples the clip with a map that lets through only this joint's tracks. The joint name is
// compared exactly, case included.
QuatTransform sample_bank_joint(const uint8_t* bytes, const BankClip& c, const char* joint, float seconds) {
    QuatTransform t = QuatTransform::identity();
    if (!bytes || !c.record || !joint) return t;
    std::vector<int16_t> map(c.track_count, -1);
    bool any = false;
    for (uint32_t i = 0; i < c.track_count; ++i) {
        if (std::strcmp(reinterpret_cast<const char*>(bytes + c.targets[i].name), joint) != 0) continue;
        const uint32_t type = c.targets[i].type;
        if (type == kTrackRotation || type == kTrackTranslation || type == kTrackScale) {
            map[i] = static_cast<int16_t>(type == kTrackRotation ? 0 : type == kTrackTranslation ? 1 : 2);
            any = true;
        }
    }
    // Three slots of four floats, preset to the identity: quaternion (0, 0, 0, 1), translation 0
    // and scale 1. A kind of track the joint lacks thus keeps its neutral value.
    alignas(16) float slots[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    if (!any || !AnimClip::check_map(c.record, map.data(), 3)) return t;
    AnimClip::sample(c.record, seconds, map.data(), slots);
    std::memcpy(t.rotation, slots, 16);
    std::memcpy(t.translation, slots + 4, 12);
    std::memcpy(t.scale, slots + 8, 12);
    return t;
}

ClipBank* make_engine_clip_bank(AssetService* service) { return new EngineClipBank(service); }

// The list of bindings is static so that its storage is reused from call to call, which also means
// that two calls must not overlap. Advance the players first, or their graphs are sampled at the
// old time.
int32_t run_clip_players(JobSystem* jobs) {
    static std::vector<const ClipBinding*> bindings;
    bindings.clear();
    for (const EnginePlayer* p : g_players) bindings.push_back(p->binding());
    const int32_t n = run_clip_binding_jobs(jobs, bindings.data(), static_cast<int32_t>(bindings.size()));
    g_graphs_run += n;
    return n;
}

int32_t clip_players_playing() { return static_cast<int32_t>(g_players.size()); }
int64_t clip_player_graphs_run() { return g_graphs_run; }
