/*
 * Saves the tracked joint of active pose-job slots as a compact record, applies such a record to
 * driven poses, and registers the script classes of the target references. The writer and the
 * reader must agree on the layout: a 4-byte count in native byte order, then 13 bytes per entry, a
 * slot index and six 16-bit values. The script classes reach their pointer members by byte offset,
 * so those offsets have to follow the C++ layouts.
 */
#include "script/modules/target_refs.h"

#include <cstring>
#include <new>

#include "render/pose.h"
#include "render/pose_jobs.h"
#include "scene/entity_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/vector_math.h"

namespace PoseJobState {

namespace {
// The tests run in this order so that no null pointer is followed; a true result also lets write
// use driven_pose unchecked.
bool active(const PoseJob& slot) { return slot.driven_pose && slot.blender && slot.blender->active; }
float unpack(uint16_t v, float scale) {
    const float m = static_cast<float>(v & 0x7FFF) * scale;
    return (v & 0x8000) ? m : -m;
}
}  // namespace

bool write(const PoseCopyJobs* jobs, StateStream& s) {
    int32_t n = 0;
    if (jobs)
        for (int32_t i = 0; i < jobs->capacity; ++i) n += active(jobs->slots[i]) && jobs->slots[i].driven_pose->valid_joint(kPoseStateJoint);
    // The whole size is known before the first byte goes out, so a refusal leaves buffer and
    // position as they were. Two entries need 4 + 26 = 30 bytes.
    const size_t bytes = 4 + 13 * static_cast<size_t>(n);
    if (s.position + bytes > s.size) return false;
    std::memcpy(s.buffer + s.position, &n, 4);
    s.position += 4;
    // A null table still leaves a count of 0, which read takes as an empty record.
    if (!jobs) return true;
    for (int32_t i = 0; i < jobs->capacity && i < 256; ++i) {
        const PoseJob& slot = jobs->slots[i];
        if (!active(slot) || !slot.driven_pose->valid_joint(kPoseStateJoint)) continue;
        const float* m = slot.driven_pose->local_matrix(kPoseStateJoint);
        uint16_t packed[6];
        vec3_pack48(packed, m + 8, 1.0f);
        vec3_pack48(packed + 3, m + 12, kPoseStatePositionRange);
        // The slot index has one byte, hence the loop's bound of 256.
        s.buffer[s.position] = static_cast<uint8_t>(i);
        std::memcpy(s.buffer + s.position + 1, packed, 12);
        s.position += 13;
    }
    return true;
}

void read(PoseCopyJobs* jobs, StateStream& s, StateStream& second) {
    // Both counts stay 0 when a stream has no room for one, so nothing is then applied or skipped.
    int32_t n = 0, m = 0;
    if (s.position + 4 <= s.size) {
        std::memcpy(&n, s.buffer + s.position, 4);
        s.position += 4;
    }
    if (second.position + 4 <= second.size) {
        std::memcpy(&m, second.buffer + second.position, 4);
        second.position += 4;
    }
    for (int32_t e = 0; e < n && s.position + 13 <= s.size; ++e) {
        unsigned char entry[13];
        std::memcpy(entry, s.buffer + s.position, 13);
        // The position moves on before the entry is judged, so an entry that cannot be applied
        // still uses up its 13 bytes and the next one is read from its proper start.
        s.position += 13;
        if (!jobs || entry[0] >= jobs->capacity) continue;
        // Unlike in write, the blender need not be active: a driven pose with the tracked joint is
        // enough.
        Pose* pose = jobs->slots[entry[0]].driven_pose;
        if (!pose || !pose->valid_joint(kPoseStateJoint)) continue;
        uint16_t packed[6];
        std::memcpy(packed, entry + 1, 12);
        float d[3], p[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = unpack(packed[k], 1.0f / 32767.0f);
            p[k] = unpack(packed[3 + k], kPoseStatePositionRange / 32767.0f);
        }
        float* r = pose->local_matrix(kPoseStateJoint);
        float r0[3], r1[3];
        // Only the direction is stored, so the other axes are rebuilt: row 0 from the direction
        // and the pose's present row 1, then row 1 from the new row 0 and the direction. Both
        // products are finished before the matrix is overwritten, because the old row 1 is an
        // input.
        vec3_cross(r0, d, r + 4);
        vec3_cross(r1, r0, d);
        r[0] = r0[0], r[1] = r0[1], r[2] = r0[2], r[3] = 0.0f;
        r[4] = r1[0], r[5] = r1[1], r[6] = r1[2], r[7] = 0.0f;
        r[8] = d[0], r[9] = d[1], r[10] = d[2], r[11] = 0.0f;
        r[12] = p[0], r[13] = p[1], r[14] = p[2];
        pose->world_dirty = 1;
    }
    if (m > 0) {
        // The second stream's entries are passed over without being applied; a count of 2 moves it
        // 26 bytes, or to its end if that is nearer. The test for a positive count keeps a
        // negative one from turning into a huge unsigned size.
        const size_t skip = 13 * static_cast<size_t>(m);
        second.position = second.position + skip > second.size ? second.size : second.position + skip;
    }
}

}  // namespace PoseJobState

// ---- Script classes ----
LuaBoundClass g_named_target_ref_class;
LuaBoundClass g_named_target_ref_ex_class;
LuaBoundClass g_object_target_ref_class;
LuaBoundClass g_object_target_ref_ex_class;
LuaBoundClass g_pose_jobs_target_ref_class;
LuaBoundClass g_pose_jobs_target_ref_ex_class;
extern LuaBoundClass g_pose_copy_jobs_class;

namespace {


// Script setter for a pointer member: nil clears it, and other values are converted through class
// C before being stored.
template <LuaBoundClass& C>
int set_pointer(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = lua_isnil(L, arg) ? nullptr : LuaBinding::to_native(L, &C.descriptor, arg, nullptr);
    return 0;
}
// `field` is the address of the stored pointer, so it is read through once to get the object to
// push.
template <LuaBoundClass& C>
int push_pointer(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &C.descriptor, *static_cast<void* const*>(field));
}

void base_members(LuaClassBuilder& b) { b.add_name_field_readonly("name", 16); }
void linked_members(LuaClassBuilder& b) {
    b.add_member("linked_object", 24, set_pointer<g_interactive_object_class>, push_pointer<g_interactive_object_class>);
}
// Serves both pose-job classes: offset 32 is pose_jobs in the plain one, as the header asserts,
// and has to be words[1] in the Ex one, where its accessors keep the pointer.
void pose_jobs_members(LuaClassBuilder& b) {
    b.add_member("pose_jobs", 32, set_pointer<g_pose_copy_jobs_class>, push_pointer<g_pose_copy_jobs_class>);
}

LuaBoundClass* const kLinkedPrerequisites[] = {&g_interactive_object_class};
LuaBoundClass* const kPoseJobsPrerequisites[] = {&g_pose_copy_jobs_class};

// The two bases are abstract and have no constructor; scripts build the derived classes below, the
// plain ones on this base and the Ex ones on the other.
const LuaClassSpec kBaseSpec{.name = "NamedTargetRef", .bound = &g_named_target_ref_class, .storage = kLuaStorageAbstract,
                             .members = base_members};
const LuaClassSpec kBaseExSpec{.name = "NamedTargetRefEx", .bound = &g_named_target_ref_ex_class, .storage = kLuaStorageAbstract,
                               .members = base_members};
const LuaClassSpec kObjectRefSpec =
    target_ref_class<ObjectTargetRef>("ObjectTargetRef", &g_object_target_ref_class, &g_named_target_ref_class, linked_members, kLinkedPrerequisites);
const LuaClassSpec kObjectRefExSpec = target_ref_class<ObjectTargetRefEx>("ObjectTargetRefEx", &g_object_target_ref_ex_class,
                                                                      &g_named_target_ref_ex_class, linked_members, kLinkedPrerequisites);
const LuaClassSpec kPoseRefSpec = target_ref_class<PoseJobsTargetRef>("PoseJobsTargetRef", &g_pose_jobs_target_ref_class,
                                                                  &g_named_target_ref_class, pose_jobs_members, kPoseJobsPrerequisites);
const LuaClassSpec kPoseRefExSpec = target_ref_class<PoseJobsTargetRefEx>("PoseJobsTargetRefEx", &g_pose_jobs_target_ref_ex_class,
                                                                      &g_named_target_ref_ex_class, pose_jobs_members, kPoseJobsPrerequisites);
LUA_REGISTER_CLASS(kBaseSpec);
LUA_REGISTER_CLASS(kBaseExSpec);
LUA_REGISTER_CLASS(kObjectRefSpec);
LUA_REGISTER_CLASS(kObjectRefExSpec);
LUA_REGISTER_CLASS(kPoseRefSpec);
LUA_REGISTER_CLASS(kPoseRefExSpec);

}  // namespace
