// Creation, copying, the world-transform pass, subtree edits and joint lookups of the pose block.
#include "render/pose.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/job_holds.h"
#include "script/binding/kept_values.h"
#include "script/binding/vector_math.h"

namespace {

// Builds, edits and searches skeleton blocks whose hierarchy is stored twice: as parent indices
// for the world pass, and as first_child and next_sibling chains for subtree walks. create and
// set_parent keep the two in step. Changing a local matrix through the setters marks the worlds
// dirty, and update_world_transforms rebuilds them from the locals. transform_subtree and
// set_world_transform write world matrices directly, so where worlds are stored apart the next
// dirty pass replaces their results. Each block owns a reference to every name it holds, taken in
// create or clone and given back in free.
constexpr size_t kJointNameLimit = 261;
// Slots in the stack queue of transform_subtree, one per joint visited; the walk adds no more
// joints once it is full.
constexpr int32_t kSubtreeQueue = 1024;
// Compared with a squared length, so rows shorter than about 1e-6 count as zero.
constexpr float kAxisScaleEpsilon = 1e-12f;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Every name the block holds (the pose's and each joint's), for taking or giving back the
// block's references.
template <typename F>
void for_each_name(Pose* pose, F&& f) {
    f(pose->name);
    PoseJointRecord* joint = pose->joints();
    for (int32_t i = kFirstJoint; i < pose->joint_count; ++i) {
        // The record is packed, so the pointer is copied to an aligned local before the callback
        // sees it.
        NameHandle* n = joint[i].name;
        f(n);
    }
}

// World row product: out = local x parent, four lanes per row.
void row_product(float* out, const float* local, const float* parent) { mat4_product(out, local, parent); }

}  // namespace

uint32_t pose_joint_hash(const char* text) { return hash_name_lower32(text ? text : ""); }

Pose* Pose::create(const NameArg& name, int32_t count, const char* const* joint_names, const int16_t* parents_in,
                   const int16_t* channel_counts, bool share_world) {
    // Joint indices are stored as int16_t, which caps the count at 32,767.
    if (count < 0 || count > 0x7FFF) return nullptr;
    // Parents must come before their children; channel slices must fit 16 bits.
    int32_t total = 0;
    // All input is checked before anything is allocated, so these refusals have nothing to undo.
    for (int32_t i = kFirstJoint; i < count; ++i) {
        if (parents_in) {
            const int16_t p = parents_in[i];
            if (p != kInvalidJoint && (p < 0 || p >= i)) return nullptr;
        }
        if (channel_counts) {
            if (channel_counts[i] < 0) return nullptr;
            total += channel_counts[i];
            // Testing after every addition keeps the sum far from int32_t overflow and ensures
            // that each first_channel fits its 16 bits.
            if (total > 0xFFFF) return nullptr;
        }
    }
    const int32_t w = share_world ? 0 : count;
    // For 2 joints this is 2 * 87 + 3 * 64 = 366 bytes with separate worlds, or 2 * 87 + 64 = 238
    // with shared ones.
    const size_t size = static_cast<size_t>(size_for(count, w));
    auto* pose = static_cast<Pose*>(engine_heap().allocate(size, 64));
    if (!pose) return nullptr;
    // Zeroing also leaves world_dirty clear, which is right for a new pose: every local is the
    // identity, so the identity worlds written below already match.
    std::memset(pose, 0, size);
    NameHandle* own = nullptr;
    name_handle_from_text(name, &own);
    pose->name = own;
    pose->joint_count = count;
    pose->world_count = w;
    pose->enabled = 1;
    pose->user_flag = 1;
    int16_t* parent = pose->parents();
    PoseJointRecord* joint = pose->joints();
    PoseChannelRange* range = pose->channel_ranges();
    uint16_t running = 0;
    for (int32_t i = kFirstJoint; i < count; ++i) {
        parent[i] = parents_in ? parents_in[i] : kInvalidJoint;
        const char* given = joint_names && joint_names[i] ? joint_names[i] : "";
        char lower[kJointNameLimit + 1];
        size_t n = 0;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (; n < kJointNameLimit && given[n]; ++n) lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(given[n])));
        lower[n] = 0;
        joint[i].name = StringPool::instance().intern(lower, static_cast<uint32_t>(n));
        joint[i].name_hash = static_cast<int32_t>(pose_joint_hash(given));
        joint[i].first_child = kInvalidJoint;
        joint[i].next_sibling = kInvalidJoint;
        std::memcpy(pose->local_matrix(i), kIdentity, 64);
        // With shared worlds this is the same address as the local matrix, so the second copy
        // changes nothing.
        std::memcpy(pose->world_matrix(i), kIdentity, 64);
        if (parent[i] != kInvalidJoint) {
            // Each child goes to the front of its parent's chain, so children 1 and 2 of joint 0
            // are listed as 2, 1. The parent's record is already set up because its index is
            // lower; otherwise its own turn would reset first_child and lose the link.
            joint[i].next_sibling = joint[parent[i]].first_child;
            joint[parent[i]].first_child = static_cast<int16_t>(i);
        }
        if (channel_counts && channel_counts[i] != 0) {
            range[i].channel_count = static_cast<uint16_t>(channel_counts[i]);
            // Slices are packed in joint order: counts 2, 0, 3 give joint 0 the values from 0 and
            // joint 2 those from 2. A joint without channels keeps a zero range.
            range[i].first_channel = running;
            running = static_cast<uint16_t>(running + channel_counts[i]);
        }
    }
    if (total != 0) {
        pose->channel_values = static_cast<uint32_t*>(engine_heap().allocate(static_cast<size_t>(total) * 4, 16));
        if (!pose->channel_values) {
            engine_heap().free(pose);
            return nullptr;
        }
        std::memset(pose->channel_values, 0, static_cast<size_t>(total) * 4);
        pose->channel_value_count = total;
    }
    return pose;
}

namespace {
PoseFreeListener g_free_listeners[kPoseFreeListeners];
int32_t g_free_listener_count = 0;
}  // namespace

// Listeners are called in the order they were registered; a null one is refused.
bool pose_listen_for_frees(PoseFreeListener listener) {
    if (!listener || g_free_listener_count == kPoseFreeListeners) return false;
    g_free_listeners[g_free_listener_count++] = listener;
    return true;
}

// Every owner frees its poses here: the value a script was handed for the pose (the engine hands
// out poses through push_handed_out) reads as destroyed from now on, and the native holders that
// listen let go of it. One registry look-up per pose freed while a script state runs (what the
// owners free when they tear down, never per frame).
void Pose::free(Pose* pose) {
    if (!pose) return;
    // A job still turning or reading the pose (a camera rig's task, a producer's submission) is
    // waited for first (one load while no job holds anything).
    if (job_holds_any()) job_let_go(pose, static_cast<size_t>(pose->block_size()));
    // Listeners run while the block and its names are still whole, so they can read the pose they
    // are letting go of.
    for (int32_t i = 0; i < g_free_listener_count; ++i) g_free_listeners[i](pose);
    LuaBinding::detach_handed_out(pose);
    for_each_name(pose, [](NameHandle* n) { name_release(n); });
    engine_heap().free(pose->channel_values);
    engine_heap().free(pose);
}

Pose* Pose::clone(const Pose* pose) {
    const size_t size = static_cast<size_t>(pose->block_size());
    auto* copy = static_cast<Pose*>(engine_heap().allocate(size, 64));
    if (!copy) return nullptr;
    std::memcpy(copy, pose, size);
    // The block copy brought over the original's pointer; keeping it would make both poses free
    // the same buffer.
    copy->channel_values = nullptr;
    if (pose->channel_values && pose->channel_value_count > 0) {
        const size_t bytes = static_cast<size_t>(pose->channel_value_count) * 4;
        copy->channel_values = static_cast<uint32_t*>(engine_heap().allocate(bytes, 16));
        if (!copy->channel_values) {
            // The copied names have not been counted yet, so freeing the block alone is enough
            // here.
            engine_heap().free(copy);
            return nullptr;
        }
        std::memcpy(copy->channel_values, pose->channel_values, bytes);
    } else {
        copy->channel_value_count = 0;
    }
    // The copy holds the names as the original does: a reference of its own to each.
    for_each_name(copy, [](NameHandle* n) { name_add_ref(n); });
    return copy;
}

// The index is not checked, so the caller must pass a valid joint and 16 floats.
void Pose::set_local_transform(int32_t i, const float* matrix) {
    std::memcpy(local_matrix(i), matrix, 64);
    world_dirty = 1;
}

bool Pose::set_parent(int32_t j, int32_t p) {
    if (!valid_joint(j) || (p != kInvalidJoint && (!valid_joint(p) || p >= j))) return false;
    PoseJointRecord* joint = joints();
    parents()[j] = static_cast<int16_t>(p);
    // Unlinks j from its old chain, where it is either the first child or some joint's next
    // sibling. With joint 0 listing 3, 2, 1, moving 2 under 1 makes 3 point to 1, and then 1 gets
    // 2 as its first child.
    for (int32_t i = 0; i < joint_count; ++i) {
        if (joint[i].first_child == j) {
            joint[i].first_child = joint[j].next_sibling;
            joint[j].next_sibling = kInvalidJoint;
        } else if (joint[i].next_sibling == j) {
            joint[i].next_sibling = joint[j].next_sibling;
            joint[j].next_sibling = kInvalidJoint;
        }
    }
    // A new root joins no chain: roots are not linked to each other.
    if (p != kInvalidJoint) {
        joint[j].next_sibling = joint[p].first_child;
        joint[p].first_child = static_cast<int16_t>(j);
    }
    return true;
}

void Pose::update_world_transforms() {
    // With shared worlds there is nothing to compute, since the locals are the worlds.
    if (static_cast<int16_t>(world_count) == 0 || world_dirty == 0) return;
    std::memcpy(world_matrix(0), local_matrix(0), 64);
    const int16_t* parent = parents();
    for (int32_t i = 1; i < world_count; ++i) {
        // A joint stored without a parent is a root of its own.
        if (parent[i] == kInvalidJoint)
            std::memcpy(world_matrix(i), local_matrix(i), 64);
        else
            row_product(world_matrix(i), local_matrix(i), world_matrix(parent[i]));
    }
    world_dirty = 0;
}

// Collects the subtree breadth first through the child chains, then applies the same matrix to
// every collected joint. The stop joint is itself transformed, as it was queued before the test;
// only its children are left out.
void Pose::transform_subtree(int32_t root, const float* m, int32_t stop) {
    if (!valid_joint(root)) return;
    int16_t queue[kSubtreeQueue];
    int32_t n = 0;
    queue[n++] = static_cast<int16_t>(root);
    const PoseJointRecord* joint = joints();
    for (int32_t k = 0; k < n; ++k) {
        const int16_t v = queue[k];
        if (v == stop) continue;
        for (int16_t c = joint[v].first_child; c != kInvalidJoint && n < kSubtreeQueue; c = joint[c].next_sibling) queue[n++] = c;
    }
    float mm[16];
    // m may point at one of the world matrices overwritten below, so the loop works from a copy.
    std::memcpy(mm, m, 64);
    for (int32_t k = 0; k < n; ++k) row_product(world_matrix(queue[k]), world_matrix(queue[k]), mm);
}

// Solves for the matrix r that takes the current world W to m: r = inverse(W) * m, so W * r = m.
// If W is a shift of 2 along x and m a shift of 5, r shifts by 3, and a child at 4 ends at 7. W
// must be invertible.
void Pose::set_world_transform(int32_t joint, const float* m, int32_t stop) {
    if (!valid_joint(joint)) return;
    float r[16];
    mat4_inverse(r, world_matrix(joint));
    mat4_product(r, r, m);
    transform_subtree(joint, r, stop);
}

int16_t Pose::find_joint(const char* text) const { return find_joint_by_hash(static_cast<int32_t>(pose_joint_hash(text))); }

// Joints with equal hashes are not told apart: the lowest index wins.
int16_t Pose::find_joint_by_hash(int32_t hash) const {
    const PoseJointRecord* joint = joints();
    for (int32_t i = kFirstJoint; i < joint_count; ++i)
        if (joint[i].name_hash == hash) return static_cast<int16_t>(i);
    return kInvalidJoint;
}

// Compares handle pointers, not text, so the caller needs the very handle the joint holds.
int16_t Pose::find_joint_by_name_handle(const NameHandle* handle) const {
    const PoseJointRecord* joint = joints();
    for (int32_t i = kFirstJoint; i < joint_count; ++i)
        if (joint[i].name == handle) return static_cast<int16_t>(i);
    return kInvalidJoint;
}

// The match is case-sensitive against lower-case stored names, so text with capitals A to Z finds
// nothing; empty text matches the first joint that has a name.
int16_t Pose::find_joint_containing(const char* text) const {
    if (!text) return kInvalidJoint;
    const PoseJointRecord* joint = joints();
    for (int32_t i = kFirstJoint; i < joint_count; ++i)
        if (joint[i].name && std::strstr(joint[i].name->c_str(), text)) return static_cast<int16_t>(i);
    return kInvalidJoint;
}

bool Pose::collect_children(int32_t j, DynArray<2>& list) const {
    if (!valid_joint(j)) return false;
    bool any = false;
    const PoseJointRecord* joint = joints();
    for (int16_t c = joint[j].first_child; c != kInvalidJoint; c = joint[c].next_sibling) {
        // A refused push ends the walk, but children already appended stay in the list and still
        // count in the result.
        if (!list.push(c)) break;
        any = true;
    }
    return any;
}

void Pose::set_name(const NameArg& arg) {
    NameHandle* own = nullptr;
    name_handle_from_text(arg, &own);
    NameHandle* old = name;
    name = own;
    // The old name is released last, so setting the same name again cannot drop its final
    // reference midway.
    name_release(old);
}

// Reads joint 0, so the pose needs at least one joint. All four lanes count: a row (0, 3, 4, 0)
// gives 5.
void Pose::axis_scale(float out[4]) const {
    const float* m = local_matrix(0);
    for (int r = 0; r < 3; ++r) {
        const float s = m[r * 4] * m[r * 4] + m[r * 4 + 1] * m[r * 4 + 1] + m[r * 4 + 2] * m[r * 4 + 2] + m[r * 4 + 3] * m[r * 4 + 3];
        out[r] = s > kAxisScaleEpsilon ? std::sqrt(s) : 0.0f;
    }
    out[3] = out[1];
}

// Sets the lengths of rows 0 to 2 rather than multiplying them: a row (0, 2, 0, 0) with scale 3
// gets the factor 3 / 2 and becomes (0, 3, 0, 0). Row 3, the translation, and scale[3] play no
// part.
void Pose::set_root_scale(const float scale[4]) {
    float m[16];
    std::memcpy(m, local_matrix(0), 64);
    for (int r = 0; r < 3; ++r) {
        float* row = m + r * 4;
        const float len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
        // A zero-length row has no direction to scale: it stays zero rather than turning to NaN.
        const float f = len > 0.0f ? scale[r] / len : 0.0f;
        for (int k = 0; k < 4; ++k) row[k] *= f;
    }
    std::memcpy(local_matrix(kFirstJoint), m, 64);
    world_dirty = 1;
}
