// Pose anchor and pose point kernels, their job builders and their script classes.
#include "script/hosting/pose_anchors.h"

#include <cstring>
#include <new>

#include "game/state/jobs/job_producer.h"
#include "script/binding/job_holds.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "game/state/jobs/model_pose_ref.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/polygons.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"

// ---------------------------------------------------------------------------------------------
// Fixed tables, built at start-up.
namespace {

// Interned and flagged pinned: never released, copied without counting.
NameHandle* permanent_name(const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    // The flag shares a word with the length, so it is or-ed in and the other bits stay as they
    // are.
    n->length_word |= kNamePinnedFlag;
    return n;
}

// The joints of the point set with their offsets; entries 2 and 3 share an offset, entries 4 and 5
// are the joints' own positions.
struct PointSource {
    // An offset is given in the space of its joint, as x, y and z. The fourth number is not read
    // by pose_transform_point.
    const char* joint;
    float offset[4];
};
// The position in this list is the point's identity: entry k supplies joints[k], points[k] and the
// script property "point" followed by k. Reordering the entries would change what scripts read
// under each name.
constexpr PointSource kPointSources[12] = {
    {"head", {0.0f, 0.12f, 0.03f, 0.0f}},      {"neck", {0.0f, 0.05f, 0.0f, 0.0f}},
    {"hand_lft", {0.08f, 0.0f, 0.0f, 0.0f}},   {"hand_rght", {0.08f, 0.0f, 0.0f, 0.0f}},
    {"elbow_lft", {0.0f, 0.0f, 0.0f, 0.0f}},   {"elbow_rght", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"knee_lft", {0.0f, 0.0f, 0.06f, 0.0f}},   {"knee_rght", {0.0f, 0.0f, 0.06f, 0.0f}},
    {"ankle_lft", {0.0f, -0.07f, 0.1f, 0.0f}}, {"ankle_rght", {0.0f, -0.07f, 0.1f, 0.0f}},
    {"spine", {0.0f, 0.0f, 0.1f, 0.0f}},       {"pelvis", {0.0f, -0.05f, 0.0f, 0.0f}},
};
// C1 and C2 on the secondary joint (toe), C3 to C8 on the primary joint (heel and sole).
constexpr float kAnchorOffsets[8][4] = {
    {0.03f, 0.0f, 0.04f, 0.0f},  {-0.03f, 0.0f, 0.04f, 0.0f}, {0.04f, -0.08f, -0.05f, 0.0f}, {-0.04f, -0.08f, -0.05f, 0.0f},
    {0.045f, -0.08f, 0.02f, 0.0f}, {-0.045f, -0.08f, 0.02f, 0.0f}, {0.04f, -0.08f, 0.09f, 0.0f}, {-0.04f, -0.08f, 0.09f, 0.0f},
};

// Joins each point's joint name and offset in one row, so that the lookup of the joint and the
// later transform can use the same index k.
PoseOffsetTables build_tables() {
    PoseOffsetTables t{};
    std::memcpy(t.anchor_offsets, kAnchorOffsets, sizeof kAnchorOffsets);
    for (int k = 0; k < 12; ++k) {
        t.points[k].joint = permanent_name(kPointSources[k].joint);
        std::memcpy(t.points[k].offset, kPointSources[k].offset, sizeof t.points[k].offset);
    }
    for (int k = 0; k < 4; ++k) t.anchor_joints[k] = permanent_name(kPoseAnchorJointNames[k]);
    return t;
}

}  // namespace

const PoseOffsetTables& pose_offset_tables() {
    // Built once by whichever caller comes first, even when that is a static initialiser of
    // another file. C++ makes this initialisation safe between threads, and afterwards the table
    // is only read.
    static const PoseOffsetTables tables = build_tables();
    return tables;
}
namespace {
// Start-up form: the tables exist before any frame asks for them.
[[maybe_unused]] const PoseOffsetTables& s_pose_tables_at_startup = pose_offset_tables();
}  // namespace

// ---------------------------------------------------------------------------------------------
// Kernels.
void pose_transform_point(const Pose* pose, int32_t joint, const float c[4], float out[4]) {
    // The matrix is four groups of four floats with the translation in the last group. The offset
    // counts as a position, so the translation is added in full: with no rotation and a joint at
    // (1, 2, 3), the head offset gives (1, 2.12, 3.03). The output must not overlap the offset,
    // because c is read again after the first lanes of out are written. The joint must be a valid
    // one.
    const float* m = pose->world_matrix(joint);
    for (int lane = 0; lane < 4; ++lane) out[lane] = c[0] * m[lane] + c[1] * m[4 + lane] + c[2] * m[8 + lane] + m[12 + lane];
}

// A missing pose or one without joints gives kInvalidJoint, the same kind of result the kernels
// test for, so callers need no case of their own for a null pose.
int16_t pose_find_joint(const Pose* pose, const NameHandle* name) {
    return pose && pose->joint_count > 0 ? pose->find_joint_by_name_handle(name) : kInvalidJoint;
}

namespace {

// The Pose of a kernel's second input after its size check, or null when absent.
const Pose* checked_pose(const ComponentRef& ref) {
    // A pose varies in size with its joints, so the expected size is worked out from the counts in
    // the pose itself. An absent pose is no error here; the kernels then skip the entity.
    const Pose* pose = ref.as<const Pose>();
    if (pose) kernel_check_size(ref, Pose::size_for(pose->joint_count, pose->world_count));
    return pose;
}

// Writes the world position of one point and its ground flag. A point exactly at the ground height
// counts as grounded.
void place(ListItem32& item, const Pose* pose, int32_t joint, const float offset[4], float ground) {
    pose_transform_point(pose, joint, offset, item.pos);
    item.on_ground = !(item.pos[1] > ground) ? 1 : 0;  // a NaN height counts as grounded
}

}  // namespace

// Moves the sixteen anchor points of one entity to their world positions for the current pose and
// marks those on the ground. The joint indices stored in the set must have been filled in by
// PoseAnchorJobs::build.
void system_pose_anchor_points(float, EntityContext*, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    // Copied before the early returns below, so an entity that is skipped keeps its earlier points
    // and flags in the output instead of leaving it unwritten.
    kernel_copy_output(inputs[0], outputs[0]);
    kernel_check_size(inputs[0], sizeof(PoseAnchorSet));
    kernel_check_size(outputs[0], sizeof(PoseAnchorSet));
    const Pose* pose = checked_pose(inputs[1]);
    auto* set = outputs[0].as<PoseAnchorSet>();
    if (!pose || !set) return;
    // Laid out as primary, secondary for side 0 and then the same for side 1, so a side finds its
    // pair at 2 * side and 2 * side + 1. Side 1 uses entries 2 and 3.
    const int32_t joints[4] = {set->primary_joint0, set->secondary_joint0, set->primary_joint1, set->secondary_joint1};
    // The four joints are checked before the first point is written, so a set is updated
    // completely or not at all.
    for (int32_t j : joints)
        if (!pose->valid_joint(j)) return;  // an invalid joint skips the entity
    const PoseOffsetTables& t = pose_offset_tables();
    for (int side = 0; side < 2; ++side) {
        FixedList8& list = set->sides[side];
        const int32_t primary = joints[2 * side], secondary = joints[2 * side + 1];
        // Starts from zero in each run, so the flag of the whole side drops again once none of its
        // eight points is on the ground.
        uint8_t any = 0;
        for (int k = 0; k < 8; ++k) {
            // Points 0 and 1 follow the secondary joint and points 2 to 7 the primary one. This
            // split must agree with the order of the rows in kAnchorOffsets.
            place(list.items[k], pose, k < 2 ? secondary : primary, t.anchor_offsets[k], kAnchorGroundHeight);
            any |= list.items[k].on_ground;
        }
        list.any_on_ground = any;
    }
}

// The same steps as the anchor kernel for twelve single points: copy the set, check the pose, then
// transform. There is one joint per point and no combined ground flag.
void system_pose_points(float, EntityContext*, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    kernel_copy_output(inputs[0], outputs[0]);
    kernel_check_size(inputs[0], sizeof(PosePointSet));
    kernel_check_size(outputs[0], sizeof(PosePointSet));
    const Pose* pose = checked_pose(inputs[1]);
    auto* set = outputs[0].as<PosePointSet>();
    if (!pose || !set) return;
    // One invalid joint among the twelve leaves the whole set as copied, so points of different
    // frames are not mixed in one set.
    for (int16_t j : set->joints)
        if (!pose->valid_joint(j)) return;
    const PoseOffsetTables& t = pose_offset_tables();
    for (int k = 0; k < 12; ++k) place(set->points[k], pose, set->joints[k], t.points[k].offset, kPointGroundHeight);
}

// The hash is taken from the text given here, not from the function, so renaming the function
// alone does not change it.
const JobTypeDescriptor kPoseAnchorJobType = make_job_type(system_pose_anchor_points, hash_name32("system_pose_anchor_points"));
const JobTypeDescriptor kPosePointJobType = make_job_type(system_pose_points, hash_name32("system_pose_points"));
namespace {
const JobTypeRegistration s_register_anchor_job(kPoseAnchorJobType);
const JobTypeRegistration s_register_point_job(kPosePointJobType);
}  // namespace

// ---------------------------------------------------------------------------------------------
// Job builders.
namespace {

// The pose rows below give 0 as their fixed size and name this function instead, because the size
// of a pose block depends on the pose.
int32_t pose_block_size(const void* block) { return static_cast<const Pose*>(block)->block_size(); }

// Inputs: the entity's set and its Pose (absent when the entity has none). Output: the set.
const JobRef kAnchorInputs[] = {
    {JobRefSource::kTableElement, offsetof(PoseAnchorJobs, anchors), sizeof(PoseAnchorSet), 0, nullptr},
    {JobRefSource::kElementPointer, offsetof(PoseAnchorJobs, pose_refs), 0, offsetof(ModelPoseRef, pose), pose_block_size},
};
// Names the same table element as the first input: the job updates the entity's set, which carries
// the joint indices from one run to the next.
const JobRef kAnchorOutputs[] = {
    {JobRefSource::kTableElement, offsetof(PoseAnchorJobs, anchors), sizeof(PoseAnchorSet), 0, nullptr},
};
const JobRef kPointInputs[] = {
    {JobRefSource::kTableElement, offsetof(PosePointJobs, points), sizeof(PosePointSet), 0, nullptr},
    {JobRefSource::kElementPointer, offsetof(PosePointJobs, pose_refs), 0, offsetof(ModelPoseRef, pose), pose_block_size},
};
const JobRef kPointOutputs[] = {
    {JobRefSource::kTableElement, offsetof(PosePointJobs, points), sizeof(PosePointSet), 0, nullptr},
};
// The counts 2 and 1 are the lengths of the input and output arrays beside them and must change
// together with those. The order of the rows is the order in which the kernel indexes inputs and
// outputs.
const JobKind kPoseAnchorJobKind{&kPoseAnchorJobType, JobArgument::kNone, 0, kAnchorInputs, 2, kAnchorOutputs, 1,
                                 &kPoseAnchorJobType};
const JobKind kPosePointJobKind{&kPosePointJobType, JobArgument::kNone, 0, kPointInputs, 2, kPointOutputs, 1,
                                &kPosePointJobType};

// The caller owns the producer; the two job classes delete it in their destructors. Space for the
// given capacity is reserved up front.
JobProducer* make_producer(const JobKind& kind, int32_t capacity) {
    auto* producer = new JobProducer(&kind);
    producer->reserve(capacity);
    return producer;
}

// Builds the records and, when they were filled anew (a new list, a moved table or a new job
// system), looks every listed entity's joints up again through look_up(set, pose): a set that
// moved or is new to the list has not been looked up yet.
template <typename Jobs, typename Set, typename LookUp>
bool build_jobs(Jobs& jobs, ComponentTable* sets, const EntityList& list, JobSystem* system, LookUp look_up) {
    jobs.job_system = system;
    // When the records were not filled anew, the joint indices found earlier are kept and the name
    // lookups are saved.
    if (!jobs.producer->build(system, &jobs, list)) return false;
    // The records are new, so the result is still true, but the sets are not touched: with a
    // conflict, jobs of another owner may be working on them.
    if (!sets || jobs.producer->conflict()) return true;  // another owner's jobs use the sets: refused at dispatch
    for (int32_t i = 0; i < list.size(); ++i) {
        const EntityIndex e = list.entities[i];
        // An entity without a pose reference, or a job object without that table, leads to a
        // lookup with a null pose. That stores invalid joints, and the kernel then skips the
        // entity.
        auto* ref = jobs.pose_refs ? static_cast<const ModelPoseRef*>(jobs.pose_refs->element(e)) : nullptr;
        // Listed entities that have no set are passed over.
        if (auto* set = static_cast<Set*>(sets->element(e))) look_up(*set, ref ? ref->pose : nullptr);
    }
    return true;
}

template <typename Jobs>
void update_jobs(Jobs& jobs, const EntityList& list, JobSystem* system) {
    // With an empty list or no job system nothing is built or dispatched, and the records stay as
    // they are.
    if (list.size() == 0 || !system) return;
    // Must come before the dispatch, which runs on these records. The result is not needed,
    // because records that were kept are dispatched just like new ones.
    jobs.build(list, system);
    jobs.producer->dispatch(system, &jobs, list);
}

}  // namespace

// The job kind is fixed per class and decides which kernel runs and which member tables the
// records point into.
PoseAnchorJobs::PoseAnchorJobs(int32_t c) : producer(make_producer(kPoseAnchorJobKind, c)), capacity(c) {}

// Refreshes the records and, when they were filled anew, the four joint indices of each listed
// set. The result is true when the records were filled anew.
bool PoseAnchorJobs::build(const EntityList& list, JobSystem* system) {
    return build_jobs<PoseAnchorJobs, PoseAnchorSet>(*this, anchors, list, system, [](PoseAnchorSet& set, const Pose* pose) {
        // The names come in the order primary, secondary for side 0 and then for side 1. A name
        // the pose does not have should end as an invalid index, which the kernel tests for.
        NameHandle* const* names = pose_offset_tables().anchor_joints;
        set.primary_joint0 = pose_find_joint(pose, names[0]);
        set.secondary_joint0 = pose_find_joint(pose, names[1]);
        set.primary_joint1 = pose_find_joint(pose, names[2]);
        set.secondary_joint1 = pose_find_joint(pose, names[3]);
    });
}

void PoseAnchorJobs::update(const EntityList& list, JobSystem* system) { update_jobs(*this, list, system); }
void PoseAnchorJobs::wait() { producer->wait(); }
JobRecord* PoseAnchorJobs::records() const { return producer->records(); }
// Frees the producer alone; the component tables are not deleted here.
PoseAnchorJobs::~PoseAnchorJobs() { delete producer; }

PosePointJobs::PosePointJobs(int32_t c) : producer(make_producer(kPosePointJobKind, c)), capacity(c) {}

bool PosePointJobs::build(const EntityList& list, JobSystem* system) {
    return build_jobs<PosePointJobs, PosePointSet>(*this, points, list, system, [](PosePointSet& set, const Pose* pose) {
        const PoseOffsetTables& t = pose_offset_tables();
        // Index k takes the joint name from row k, and the kernel later applies the offset of the
        // same row to that joint. The two loops must keep this pairing.
        for (int k = 0; k < 12; ++k) set.joints[k] = pose_find_joint(pose, t.points[k].joint);
    });
}

void PosePointJobs::update(const EntityList& list, JobSystem* system) { update_jobs(*this, list, system); }
void PosePointJobs::wait() { producer->wait(); }
JobRecord* PosePointJobs::records() const { return producer->records(); }
PosePointJobs::~PosePointJobs() { delete producer; }

// ---------------------------------------------------------------------------------------------
// Script classes.
LuaBoundClass g_list_item32_class;
LuaBoundClass g_fixed_list8_class;
LuaBoundClass g_pose_anchor_set_class;
LuaBoundClass g_pose_anchor_jobs_class;
LuaBoundClass g_pose_point_class;
LuaBoundClass g_pose_point_set_class;
LuaBoundClass g_pose_point_jobs_class;
LuaBoundClass g_pose_anchor_index_class;

namespace {

// The eight anchor items and twelve points, each name listed once.
#define POSE_ANCHOR_ITEMS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)
#define POSE_POINTS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11)

// Used for both ListItem32 and PosePoint, so both classes must have pos and on_ground at the same
// offsets. The fields are read-only for scripts because the kernels compute them.
void item_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_float4_value_class>("pos", static_cast<int32_t>(offsetof(ListItem32, pos)))
        .add_bool_field_readonly("onGround", static_cast<int32_t>(offsetof(ListItem32, on_ground)));
}

FixedList8* list_self(lua_State* L) { return lua_self<FixedList8>(L, g_fixed_list8_class); }

// An anchor index: an integer or a PoseAnchorIndex value; outside 0 to 7 is a script error.
int32_t check_anchor_index(lua_State* L, int arg) {
    // Starts outside the valid range, so an index that was not filled in fails the check at the
    // end.
    int32_t i = -1;
    if (lua_type(L, arg) == LUA_TNUMBER) i = lua_enum_number(L, arg, 0, 7, -1);
    else if (const void* v = LuaBinding::test_native(L, &g_pose_anchor_index_class.descriptor, arg)) std::memcpy(&i, v, 4);
    else luaL_argerror(L, arg, "PoseAnchorIndex expected");
    // Applies to numbers and to PoseAnchorIndex values alike. luaL_argerror does not return, so
    // callers can index the eight items directly with the result.
    if (i < 0 || i > 7) luaL_argerror(L, arg, "anchor index 0 to 7 expected");
    return i;
}

int list_item(lua_State* L) {
    FixedList8* self = list_self(L);
    return LuaBinding::push_view(L, g_list_item32_class, &self->items[check_anchor_index(L, 2)]);
}
// Tells whether a grounded point lies in the polygon, stopping at the first hit. The test is made
// on the ground plane with x and z, pos[0] and pos[2], so the height plays no part beyond the
// ground flag. A result of -1 means that no edge has the point on its outer side. With no grounded
// point the answer is false.
int list_any_inside(lua_State* L) {
    FixedList8* self = list_self(L);
    const auto* polygon = static_cast<const Polygon2*>(LuaBinding::to_native(L, &g_polygon2_class.descriptor, 2, nullptr));
    for (const ListItem32& item : self->items)
        if (item.on_ground && polygon->find_outside_edge(Point2{item.pos[0], item.pos[2]}) == -1) {
            lua_pushboolean(L, 1);
            return 1;
        }
    lua_pushboolean(L, 0);
    return 1;
}
// Takes a number and does nothing.
int list_set_weight(lua_State* L) {
    list_self(L);
    luaL_checknumber(L, 2);
    return 0;
}
int list_items_step(lua_State* L) {
    FixedList8* self = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Returning no values reads as nil in a generic for loop and ends it after the eighth item.
    if (i < 0 || i >= 8) return 0;
    lua_pushinteger(L, i + 1);
    LuaBinding::push_view(L, g_list_item32_class, &self->items[i]);
    return 2;
}
int list_items(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_items_step);
}
// The index is a template argument because a property getter is not told which property was read;
// item0 to item7 each get an instance of their own.
template <int I>
int list_item_property(lua_State* L) {
    return LuaBinding::push_view(L, g_list_item32_class, &list_self(L)->items[I]);
}

PoseAnchorSet* set_self(lua_State* L) { return lua_self<PoseAnchorSet>(L, g_pose_anchor_set_class); }
int set_side(lua_State* L) {
    PoseAnchorSet* self = set_self(L);
    const lua_Integer s = luaL_checkinteger(L, 2);
    // Refuses other numbers with a script error before the value is used as an index into the two
    // sides.
    if (s != 0 && s != 1) return luaL_argerror(L, 2, "side 0 or 1 expected");
    return LuaBinding::push_view(L, g_fixed_list8_class, &self->sides[s]);
}
template <int S>
int set_side_property(lua_State* L) {
    return LuaBinding::push_object(L, &g_fixed_list8_class.descriptor, &set_self(L)->sides[S]);
}
template <int K>
int point_property(lua_State* L) {
    return LuaBinding::push_object(L, &g_pose_point_class.descriptor,
                                   &lua_self<PosePointSet>(L, g_pose_point_set_class)->points[K]);
}

template <typename Jobs>
int jobs_update(lua_State* L, LuaBoundClass& bound) {
    Jobs* self = lua_self<Jobs>(L, bound);
    const auto* list = static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    // The number is checked to be one and then dropped, since both kernels ignore their float
    // argument.
    static_cast<void>(static_cast<float>(luaL_checknumber(L, 3)));
    JobSystem* system = lua_check_job_system(L, 4);
    luaL_checkinteger(L, 5);  // the worker is claimed through the job system instead
    self->update(*list, system);
    // Asked after the update, because the producer learns during build and dispatch whether
    // another owner's jobs use the same sets.
    refuse_job_dispatch(L, 1, *self->producer);
    return 0;
}
int anchor_jobs_update(lua_State* L) { return jobs_update<PoseAnchorJobs>(L, g_pose_anchor_jobs_class); }
int point_jobs_update(lua_State* L) { return jobs_update<PosePointJobs>(L, g_pose_point_jobs_class); }
int anchor_jobs_wait(lua_State* L) {
    lua_self<PoseAnchorJobs>(L, g_pose_anchor_jobs_class)->wait();
    return 0;
}
int point_jobs_wait(lua_State* L) {
    lua_self<PosePointJobs>(L, g_pose_point_jobs_class)->wait();
    return 0;
}
// Constructs into storage supplied by the script binding. The capacity is read from the arguments
// before the constructor runs, so a wrong argument raises its error before a producer has been
// allocated.
template <typename Jobs>
void construct_jobs(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) Jobs(lua_check_int32(L, first));
}

// Scripts attach the component tables here. The offsets name the same members as the job reference
// rows above, so records and scripts refer to the same tables.
void anchor_jobs_members(LuaClassBuilder& b) {
    add_table_member<g_model_pose_ref_class>(b, "poseRefs", static_cast<int32_t>(offsetof(PoseAnchorJobs, pose_refs)));
    add_table_member<g_pose_anchor_set_class>(b, "anchors", static_cast<int32_t>(offsetof(PoseAnchorJobs, anchors)));
}
void point_jobs_members(LuaClassBuilder& b) {
    add_table_member<g_model_pose_ref_class>(b, "poseRefs", static_cast<int32_t>(offsetof(PosePointJobs, pose_refs)));
    add_table_member<g_pose_point_set_class>(b, "points", static_cast<int32_t>(offsetof(PosePointJobs, points)));
}

// The value of itemN is N, the index that check_anchor_index copies out of such a value and hands
// to the item array.
constexpr LuaEnumValue kAnchorIndexValues[] = {
#define ANCHOR_ENUM(i) {"item" #i, i},
    POSE_ANCHOR_ITEMS(ANCHOR_ENUM)
#undef ANCHOR_ENUM
};
constexpr LuaMethod kListMethods[] = {
    {"item", list_item}, {"anyInside", lua_reads<list_any_inside>}, {"setWeight", list_set_weight}, {"items", list_items}};
constexpr LuaProperty kListProperties[] = {
#define LIST_PROPERTY(i) {"item" #i, list_item_property<i>, nullptr},
    POSE_ANCHOR_ITEMS(LIST_PROPERTY)
#undef LIST_PROPERTY
};
constexpr LuaMethod kSetMethods[] = {{"side", set_side}};
constexpr LuaProperty kSetProperties[] = {{"side0", set_side_property<0>, nullptr}, {"side1", set_side_property<1>, nullptr}};
constexpr LuaProperty kPointSetProperties[] = {
#define POINT_PROPERTY(k) {"point" #k, point_property<k>, nullptr},
    POSE_POINTS(POINT_PROPERTY)
#undef POINT_PROPERTY
};
constexpr LuaMethod kAnchorJobsMethods[] = {{"update", anchor_jobs_update}, {"wait", anchor_jobs_wait}};
constexpr LuaMethod kPointJobsMethods[] = {{"update", point_jobs_update}, {"wait", point_jobs_wait}};
// One list serves both job classes, so each also names the set class of the other.
LuaBoundClass* const kJobsPrerequisites[] = {&g_model_pose_ref_class, &g_pose_anchor_set_class, &g_pose_point_set_class};

// Takes a number and does nothing.
int item_set_weight(lua_State* L) {
    lua_self<ListItem32>(L, g_list_item32_class);
    luaL_checknumber(L, 2);
    return 0;
}
constexpr LuaMethod kItemMethods[] = {{"setWeight", item_set_weight}};
// No constructor is given: scripts get at items through a list, whose methods and properties push
// its own elements.
const LuaClassSpec kListItemSpec{.name = "ListItem32", .bound = &g_list_item32_class, .storage = kLuaStorageObject,
                                 .alignment = 16, .methods = kItemMethods, .members = item_members};
const LuaClassSpec kAnchorIndexSpec{.name = "PoseAnchorIndex", .bound = &g_pose_anchor_index_class,
                                    .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kAnchorIndexValues};
const LuaClassSpec kFixedListSpec{.name = "FixedList8", .bound = &g_fixed_list8_class, .storage = kLuaStorageObject,
                                  .alignment = 16, .size_of = lua_size_of<FixedList8>,
                                  .construct = lua_construct_default<FixedList8>, .methods = kListMethods,
                                  .properties = kListProperties, .size_method = true};
const LuaClassSpec kAnchorSetSpec{.name = "PoseAnchorSet", .bound = &g_pose_anchor_set_class, .storage = kLuaStorageObject,
                                  .alignment = 16, .size_of = lua_size_of<PoseAnchorSet>,
                                  .construct = lua_construct_default<PoseAnchorSet>, .methods = kSetMethods,
                                  .properties = kSetProperties, .size_method = true};
// The single constructor argument is the capacity read by construct_jobs. lua_destruct is needed
// here because the object owns a producer, whereas the plain set classes are registered without a
// destructor.
const LuaClassSpec kAnchorJobsSpec{.name = "PoseAnchorJobs", .bound = &g_pose_anchor_jobs_class,
                                   .storage = kLuaStorageObject, .alignment = 16,
                                   .size_of = lua_size_of<PoseAnchorJobs>, .construct = construct_jobs<PoseAnchorJobs>,
                                   .ctor_arg_count = 1, .destruct = lua_destruct<PoseAnchorJobs>,
                                   .methods = kAnchorJobsMethods, .members = anchor_jobs_members,
                                   .prerequisites = kJobsPrerequisites, .size_method = true};
// Shares its member function with ListItem32 but lists no methods, so a point offers its position
// and ground flag.
const LuaClassSpec kPosePointSpec{.name = "PosePoint", .bound = &g_pose_point_class, .storage = kLuaStorageObject,
                                  .alignment = 16, .members = item_members};
const LuaClassSpec kPointSetSpec{.name = "PosePointSet", .bound = &g_pose_point_set_class, .storage = kLuaStorageObject,
                                 .alignment = 16, .size_of = lua_size_of<PosePointSet>,
                                 .construct = lua_construct_default<PosePointSet>, .properties = kPointSetProperties,
                                 .size_method = true};
const LuaClassSpec kPointJobsSpec{.name = "PosePointJobs", .bound = &g_pose_point_jobs_class,
                                  .storage = kLuaStorageObject, .alignment = 16,
                                  .size_of = lua_size_of<PosePointJobs>, .construct = construct_jobs<PosePointJobs>,
                                  .ctor_arg_count = 1, .destruct = lua_destruct<PosePointJobs>,
                                  .methods = kPointJobsMethods, .members = point_jobs_members,
                                  .prerequisites = kJobsPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kListItemSpec);
LUA_REGISTER_CLASS(kAnchorIndexSpec);
LUA_REGISTER_CLASS(kFixedListSpec);
LUA_REGISTER_CLASS(kAnchorSetSpec);
LUA_REGISTER_CLASS(kAnchorJobsSpec);
LUA_REGISTER_CLASS(kPosePointSpec);
LUA_REGISTER_CLASS(kPointSetSpec);
LUA_REGISTER_CLASS(kPointJobsSpec);

}  // namespace
