/*
 * Builds and moves the collision bodies that follow a character's skeleton. Each update first
 * decides whether to rebuild; a rebuild empties the set and creates a shape and a body per segment
 * and attachment, while other updates only move the matching state entries. Names tie everything
 * together: the row in g_body_names, or a formatted attachment name, leads to a BodyStateTable
 * entry by hash, and release_all finds bodies in the world by the same hash. The world pointer and
 * the character's name row must therefore be set before update can do useful work. Bodies that
 * cannot be made are reported through g_body_set_report and skipped.
 */
#include "game/state/bodies/character_body_set.h"

#include <cstdio>
#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"

NameHandle* g_body_names[kBodyCharacters][kBodySlotCount];

namespace {
void report_to_stderr(BodySetProblem problem, const char* name) {
    // The texts are indexed by the enumerator's value, so they must stay in the order of
    // BodySetProblem, and a new problem needs a text here.
    static const char* const kWhat[] = {"no state entry", "the body set is full", "no shape", "the world refused it"};
    std::fprintf(stderr, "body %s skipped: %s\n", name, kWhat[static_cast<int32_t>(problem)]);
}
}  // namespace
BodySetReportFn g_body_set_report = report_to_stderr;

void body_names_set_row(int32_t character, const char* const base_names[kBodySlotCount]) {
    if (character < 0 || character >= kBodyCharacters) return;
    for (int32_t s = 0; s < kBodySlotCount; ++s) {
        char name[261];
        // Base "arm" for character 3 gives "arm_3". The buffer holds 260 characters and the
        // terminator; snprintf cuts off anything longer.
        std::snprintf(name, sizeof name, "%s_%d", base_names[s], character);
        // The new name is interned before the old one is released, so setting a row to the names
        // it already has does not let a count fall to zero on the way.
        NameHandle* n = StringPool::instance().intern(name);
        name_release(g_body_names[character][s]);
        g_body_names[character][s] = n;
    }
}

void body_names_clear() {
    for (auto& row : g_body_names)
        for (NameHandle*& n : row) name_release_and_clear(n);
}

uint32_t BodyStateTable::name_hash(const char* name) {
    uint32_t h = 0x811c9dc5u;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        // Folding only A-Z makes "Hand_R_3" and "hand_r_3" hash alike without depending on the
        // locale. World lookups use this hash too, so changing it affects both.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        h = (h ^ static_cast<uint8_t>(c)) * 0x01000193u;
    }
    return h;
}

BodyStateEntry* BodyStateTable::find(const char* name) {
    const uint32_t h = name_hash(name);
    // Compares hashes alone, not text, and the lowest index wins when several match.
    for (int32_t i = 0; i < kEntries; ++i)
        if (hashes[i] == h) return &entries[i];
    return nullptr;
}

void CharacterBodySet::release_all() {
    for (int32_t i = 0; i < count; ++i) {
        NamedBody* body = bodies[i];
        if (!body || !world) continue;
        // The body is looked up again by hash rather than used directly, so one that the world no
        // longer lists is passed over.
        const uint32_t h = BodyStateTable::name_hash(body->name);
        NamedBody* found = world->find_body(h);
        if (!found) continue;
        world->release_parts(found);
        // The shape pointer is taken out before erase_body, which frees the record holding it.
        // Clearing the field first means the record no longer points to a shape whose reference
        // has been given up.
        PooledShape* shape = found->shape;
        found->shape = nullptr;
        if (shape) shape->release();
        world->erase_body(h);
        bodies[i] = nullptr;
    }
    count = 0;
}

namespace {

const char* text_of(const NameHandle* n) { return n ? n->c_str() : ""; }

// Adds the shape's body under the name, sets up its state entry and appends it; the caller's
// shape reference is dropped in every case.
void add_body(CharacterBodySet& set, const char* name, const QuatTransform& t, PooledShape* shape,
              BodyStateEntry& entry) {
    // Segments and attachments share this one capacity of 27: a rig with 20 segment bodies has
    // room for 7 attachment bodies.
    if (set.count >= set.capacity) {
        g_body_set_report(BodySetProblem::kSetFull, name);
        shape->release();
        return;
    }
    NamedBody* body = set.world->add_body(name, t, 0, shape, kBodyConstant);
    if (!body) {
        g_body_set_report(BodySetProblem::kWorldRefused, name);
        shape->release();
        return;
    }
    body->state.values[0] = 0.0f;
    body->state.values[1] = 1.0f;
    body->state.values[2] = 1.0f;
    // The state stores rotation in vector 2 and position in vector 3; the entry has them the other
    // way round. Copying them here starts a new entry at the body's pose without a move_state
    // call.
    std::memcpy(entry.position, body->state.vectors[3], sizeof entry.position);
    std::memcpy(entry.rotation, body->state.vectors[2], sizeof entry.rotation);
    std::memset(entry.extra, 0, sizeof entry.extra);
    entry.scale[0] = entry.scale[1] = 1.0f;
    // This stored group is what the next update compares, through the entry of the row's first
    // name, to notice a group change. It is read while the caller's shape reference is still held.
    entry.group = shape->tag.group;
    set.bodies[set.count++] = body;
    // The world's body has taken its own reference, so dropping this one leaves the body as the
    // holder.
    shape->release();
}

uint32_t fnv1a_lower(const char* text) { return BodyStateTable::name_hash(text); }

}  // namespace

void CharacterBodySet::update(uint8_t group, CharacterRig& rig, const BodyPoseJoints& pose, bool flag,
                              const BodySetOwner& owner, BodyStateTable& states, float dt) {
    if (!world || character < 0 || character >= kBodyCharacters) return;
    NameHandle* const* names = g_body_names[character];
    const BodyStateEntry* first = states.find(text_of(names[0]));
    // The entry of the first slot name stands for the whole set. If it is missing, every update
    // rebuilds; count == 0 covers the first update and sets in which no body could be made.
    const bool rebuild = !first || first->group != group || count == 0 || rig.dirty != 0;
    if (rebuild) {
        rig.dirty = 0;
        release_all();
    }
    const uint8_t default_layer = flag ? 7 : 8;
    int32_t slot = 0;
    // slot advances with i even when a segment is skipped, so segment 5 uses name 5 whatever
    // happened to the earlier ones.
    for (int32_t i = 0; i < rig.segment_count; ++i, ++slot) {
        const BoneSegment& seg = rig.segments[i];
        const char* name = slot < kBodySlotCount ? text_of(names[slot]) : "";
        if (slot >= kBodySlotCount) {
            g_body_set_report(BodySetProblem::kSetFull, text_of(seg.name));
            continue;
        }
        if (seg.joint_a < 0 || seg.joint_a >= rig.joint_count || seg.joint_b < 0 || seg.joint_b >= rig.joint_count)
            continue;
        const float* a = rig.joints + 16 * seg.joint_a;
        float b[16];
        std::memcpy(b, rig.joints + 16 * seg.joint_b, sizeof b);
        // A segment with joint 26 at both ends has no length, so its end is placed 0.1 along the
        // matrix's second row. With origin (2, 3, 4) and second row (0, 1, 0), the end becomes (2,
        // 3.1, 4).
        if (seg.joint_a == kJoint26 && seg.joint_b == kJoint26)
            for (int k = 0; k < 3; ++k) b[12 + k] = a[12 + k] + a[4 + k] * kJoint26Offset;
        float frame[16];
        frame_between_points(frame, a, b);
        const QuatTransform t = QuatTransform::from_matrix(frame);
        BodyStateEntry* entry = states.find(name);
        if (!entry) {
            g_body_set_report(BodySetProblem::kNoStateEntry, name);
            continue;
        }
        if (rebuild) {
            PooledShape* shape = nullptr;
            // The shape is built from the two joint matrices, while the transform t comes from the
            // frame between them, whose origin is normally the midpoint.
            if (!PooledShape::create_between(&shape, a, b, seg.radius, seg.material[0], seg.material[1], group, seg.code)) {
                g_body_set_report(BodySetProblem::kNoShape, name);
                continue;
            }
            add_body(*this, name, t, shape, *entry);
        } else {
            world->move_state(*entry, t, dt);
        }
        uint8_t layer = default_layer;
        // The held segment gets layer 7 only if both flag and the owner's byte are set, and 14
        // otherwise. Other segments get 7 or 8 from flag alone. The layer is written on each
        // update, so a change of either takes effect without a rebuild.
        if (seg.name && std::strcmp(seg.name->c_str(), kHeldSegmentName) == 0) layer = flag && owner.enabled ? 7 : 14;
        BodyStateTable::set_layer(*entry, layer);
    }
    for (int32_t i = 0; i < rig.attachment_count; ++i) {
        BodyAttachment& att = rig.attachments[i];
        // The search runs once per attachment and its result is kept in joint_slot. An identifier
        // not found from index 1 on falls back to slot 0, which also ends the unresolved state, so
        // later pose changes do not trigger a new search.
        if (att.joint_slot == BodyAttachment::kUnresolved) {
            att.joint_slot = BodyPoseJoints::kDefaultSlot;
            for (int32_t j = BodyPoseJoints::kSearchStart; j < pose.joint_count; ++j) {
                if (pose.joint_ids[j] == att.joint_id) {
                    att.joint_slot = j;
                    break;
                }
            }
        }
        // The slot was found in the pose's list but indexes the rig's matrices, so it is checked
        // against the rig's own count.
        if (att.joint_slot < 0 || att.joint_slot >= rig.joint_count) continue;
        const QuatTransform t = QuatTransform::from_matrix(rig.joints + 16 * att.joint_slot);
        char name[261];
        std::snprintf(name, sizeof name, kAttachmentNameFormat, text_of(att.name), character);
        BodyStateEntry* entry = states.find(name);
        if (!entry) {
            g_body_set_report(BodySetProblem::kNoStateEntry, name);
            continue;
        }
        if (rebuild) {
            PooledShape* shape = nullptr;
            if (!PooledShape::create_kind4(&shape, att.shape_reference, 1)) {
                g_body_set_report(BodySetProblem::kNoShape, name);
                continue;
            }
            shape->set_material1(att.material[0]);
            shape->set_material2(att.material[1]);
            shape->ints[0] = att.value;
            // The tag's code is the upper 16 bits of the hash of the attachment's bare name,
            // without the character suffix, so the same attachment has the same code on every
            // character.
            shape->tag = ShapeTag{group, 0, static_cast<int16_t>(fnv1a_lower(text_of(att.name)) >> 16), {}};
            add_body(*this, name, t, shape, *entry);
        } else {
            world->move_state(*entry, t, dt);
        }
        BodyStateTable::set_layer(*entry, static_cast<uint8_t>(att.value & 0xFF));
    }
}

namespace {

LuaBoundClass g_body_slot_enum;
#define BODY_SLOT_VALUE(n) {"Slot" #n, n}
const LuaEnumValue kBodySlots[] = {
    BODY_SLOT_VALUE(0),  BODY_SLOT_VALUE(1),  BODY_SLOT_VALUE(2),  BODY_SLOT_VALUE(3),  BODY_SLOT_VALUE(4),
    BODY_SLOT_VALUE(5),  BODY_SLOT_VALUE(6),  BODY_SLOT_VALUE(7),  BODY_SLOT_VALUE(8),  BODY_SLOT_VALUE(9),
    BODY_SLOT_VALUE(10), BODY_SLOT_VALUE(11), BODY_SLOT_VALUE(12), BODY_SLOT_VALUE(13), BODY_SLOT_VALUE(14),
    BODY_SLOT_VALUE(15), BODY_SLOT_VALUE(16), BODY_SLOT_VALUE(17), BODY_SLOT_VALUE(18), BODY_SLOT_VALUE(19),
    BODY_SLOT_VALUE(20), BODY_SLOT_VALUE(21), BODY_SLOT_VALUE(22), BODY_SLOT_VALUE(23), BODY_SLOT_VALUE(24),
    BODY_SLOT_VALUE(25), BODY_SLOT_VALUE(26)};
#undef BODY_SLOT_VALUE
// Fails the build if the script enum and the number of body slots drift apart.
static_assert(sizeof(kBodySlots) / sizeof(kBodySlots[0]) == kBodySlotCount);
const LuaClassSpec kBodySlotSpec{.name = "BodySlot",
                                 .bound = &g_body_slot_enum,
                                 .storage = kLuaStorageEnum,
                                 .alignment = 4,
                                 .to_native = value4_to_native,
                                 .enum_values = kBodySlots,
                                 .enum_default = &kBodySlots[0]};
LUA_REGISTER_CLASS(kBodySlotSpec);

}  // namespace
