// Marker points: the kernel, the jobs object and the script classes.
#include "game/bindings/marker_points.h"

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
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/transforms.h"
#include "script/hosting/component_table_script.h"
#include "startup/name_constants.h"

// Places three marker points around one joint of each entity's pose and notes which of them lie
// low. A script fills in the pose and marker tables and calls run, which has the producer build
// job records for the entity list, looks up the joint by name when records were filled anew, and
// dispatches. Each job runs the kernel on one entity's markers and pose, and finish waits for the
// jobs. The joint index stored in the markers is what carries the lookup's result to the kernel.
LuaBoundClass g_marker_points_class;
LuaBoundClass g_marker_point_jobs_class;
LuaBoundClass g_unset_float_pair_class;
LuaBoundClass g_empty_record16_class;

// The default joint is stored after the fill, which would otherwise overwrite it. The fill covers
// the items, the low flag and the padding.
void MarkerPoints::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    joint = kMarkerDefaultJoint;
}

void marker_points_kernel(float, EntityContext*, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    // The copy comes first because the joint is read from the output below. It also means that an
    // early return leaves the previous points and flags in place.
    kernel_copy_output(inputs[0], outputs[0]);
    kernel_check_size(inputs[0], sizeof(MarkerPoints));
    kernel_check_size(outputs[0], sizeof(MarkerPoints));
    const Pose* pose = inputs[1].as<const Pose>();
    // A pose has no fixed size: the expected size follows from the joint and world counts in its
    // own header, so the pointer must be tested before they are read.
    if (pose) kernel_check_size(inputs[1], Pose::size_for(pose->joint_count, pose->world_count));
    auto* m = outputs[0].as<MarkerPoints>();
    if (!pose || !m || !pose->valid_joint(m->joint)) return;  // nothing to place
    // Only the rotation and translation of the joint's world transform are used below.
    const QuatTransform t = QuatTransform::from_matrix(pose->world_matrix(m->joint));
    uint8_t any = 0;
    for (int k = 0; k < 3; ++k) {
        // The offset is scaled per axis in the joint's own space before it is turned. Scaling
        // after the rotation would stretch along world axes instead and move the points as the
        // joint turns.
        const float local[3] = {kMarkerOffsets[k][0] * kMarkerScale[0], kMarkerOffsets[k][1] * kMarkerScale[1],
                                kMarkerOffsets[k][2] * kMarkerScale[2]};
        float turned[3];
        QuatTransform::rotate(turned, t.rotation, local);
        ListItem32& item = m->items[k];
        for (int a = 0; a < 3; ++a) item.pos[a] = t.translation[a] + turned[a];
        item.pos[3] = 0.0f;
        // Compares the world height with a fixed limit and does not look at any ground geometry. A
        // point exactly at the limit counts as low. With a joint at height 2 and a turned offset
        // of -0.5 in y, the value tested is 1.5.
        item.on_ground = item.pos[1] <= kMarkerHeight ? 1 : 0;
        any |= item.on_ground;
    }
    // Becomes 1 when at least one of the three points is low. It is collected in a local starting
    // at 0, so a flag copied from the previous run does not linger.
    m->any_low = any;
}

const JobTypeDescriptor kMarkerPointsJobType = make_job_type(marker_points_kernel, hash_name32("marker_points_kernel"));
namespace {
// Must stay below the descriptor: objects in one source file are initialized in order of
// definition, and the registration takes the descriptor as its argument.
const JobTypeRegistration s_register_marker_job(kMarkerPointsJobType);

// Measures a pose for the job reference below, whose fixed size is 0 because poses differ in joint
// count. The block must not be null.
int32_t pose_block_size(const void* block) { return static_cast<const Pose*>(block)->block_size(); }

// Inputs: the entity's markers and its Pose (absent when it has none). Output: the markers.
const JobRef kInputs[] = {
    {JobRefSource::kTableElement, offsetof(MarkerPointJobs, markers), sizeof(MarkerPoints), 0, nullptr},
    {JobRefSource::kElementPointer, offsetof(MarkerPointJobs, poses), 0, offsetof(ModelPoseRef, pose), pose_block_size},
};
// Names the same table element as the first input, so the markers are updated in place. The
// entries' order gives the kernel's indices: inputs[0] markers, inputs[1] pose.
const JobRef kOutputs[] = {
    {JobRefSource::kTableElement, offsetof(MarkerPointJobs, markers), sizeof(MarkerPoints), 0, nullptr},
};
// The 2 and 1 are the lengths of kInputs and kOutputs and must change with them.
const JobKind kMarkerJobKind{&kMarkerPointsJobType, JobArgument::kNone, 0, kInputs, 2, kOutputs, 1, &kMarkerPointsJobType};

// Interned and pinned when the module starts, with the engine's other name constants: a name a
// script's call made first would outlive the run unaccounted.
const PinnedName kMarkerJoint{NameLiteral(kMarkerJointName)};
NameHandle* marker_joint_name() { return kMarkerJoint.get(); }
}  // namespace

// The producer is owned by this object and deleted in the destructor. The capacity reserves its
// room up front.
MarkerPointJobs::MarkerPointJobs(int32_t c) : producer(new JobProducer(&kMarkerJobKind)), capacity(c) {
    producer->reserve(c);
}

// Returns what the producer's build reports, also when the joint lookup is skipped. On false the
// markers keep the joints they had.
bool MarkerPointJobs::build(JobSystem* system, const EntityList& list) {
    job_system = system;
    if (!producer->build(system, this, list)) return false;
    if (!markers || producer->conflict()) return true;  // another owner's jobs use the markers: refused at dispatch
    // Records filled anew may hold markers that moved or are new to the list: look their joint up.
    for (int32_t i = 0; i < list.size(); ++i) {
        const EntityIndex e = list.entities[i];
        auto* m = static_cast<MarkerPoints*>(markers->element(e));
        // An entity without a marker element is skipped; the rest of the list is still handled.
        if (!m) continue;
        auto* ref = poses ? static_cast<const ModelPoseRef*>(poses->element(e)) : nullptr;
        const Pose* pose = ref ? ref->pose : nullptr;
        const int16_t found = pose ? pose->find_joint_by_name_handle(marker_joint_name()) : kInvalidJoint;
        // A missing pose table, pose element, pose or joint name all end in the fallback joint.
        // The kernel still checks that index against the pose before using it.
        m->joint = found != kInvalidJoint ? found : kMarkerFallbackJoint;
    }
    return true;
}

void MarkerPointJobs::run(const EntityList& list, JobSystem* system) {
    if (list.size() == 0 || !system) return;
    // The result is not needed: dispatch follows whether or not the records were filled anew,
    // since the markers must be placed again for the current poses.
    build(system, list);
    producer->dispatch(system, this, list);
}

void MarkerPointJobs::finish() { producer->wait(); }

MarkerPointJobs::~MarkerPointJobs() { delete producer; }

namespace {

MarkerPoints* markers_self(lua_State* L) { return lua_self<MarkerPoints>(L, g_marker_points_class); }
// Hands out the item at a fixed index, 0 to 2, one instantiation per script method.
template <int K>
int marker_item(lua_State* L) {
    return LuaBinding::push_object(L, &g_list_item32_class.descriptor, &markers_self(L)->items[K]);
}
void construct_markers(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) MarkerPoints(); }
void marker_members(LuaClassBuilder& b) {
    // Read-only for scripts because build and the kernel write these fields. The 96 is joint's
    // byte offset and has to follow any change of layout.
    b.add_int32_field_readonly("joint", 96).add_bool_field_readonly("anyLow", offsetof(MarkerPoints, any_low));
}

int jobs_run(lua_State* L) {
    MarkerPointJobs* self = lua_self<MarkerPointJobs>(L, g_marker_point_jobs_class);
    const auto* list = static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    // Argument 3 must be a number but its value is not used. All arguments are checked before run,
    // so a bad one raises its Lua error with nothing dispatched.
    luaL_checknumber(L, 3);
    JobSystem* system = lua_check_job_system(L, 4);
    luaL_checkinteger(L, 5);  // the worker is claimed through the job system
    self->run(*list, system);
    // Comes after run because a conflict is known only once the producer has built its records.
    refuse_job_dispatch(L, 1, *self->producer);
    return 0;
}
int jobs_finish(lua_State* L) {
    lua_self<MarkerPointJobs>(L, g_marker_point_jobs_class)->finish();
    return 0;
}
void construct_jobs(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Argument `first` is the capacity, the single constructor argument the spec declares.
    new (object) MarkerPointJobs(lua_check_int32(L, first));
}
void jobs_members(LuaClassBuilder& b) {
    add_table_member<g_model_pose_ref_class>(b, "poses", static_cast<int32_t>(offsetof(MarkerPointJobs, poses)));
    add_table_member<g_marker_points_class>(b, "markers", static_cast<int32_t>(offsetof(MarkerPointJobs, markers)));
}
void pair_members(LuaClassBuilder& b) { b.add_float_field("a", 0).add_float_field("b", 4); }

constexpr LuaMethod kMarkerMethods[] = {{"item0", marker_item<0>}, {"item1", marker_item<1>}, {"item2", marker_item<2>}};
constexpr LuaMethod kJobsMethods[] = {{"run", jobs_run}, {"finish", jobs_finish}};
LuaBoundClass* const kMarkerPrerequisites[] = {&g_list_item32_class};
// The element classes of the two tables that jobs_members registers.
LuaBoundClass* const kJobsPrerequisites[] = {&g_model_pose_ref_class, &g_marker_points_class};

const LuaClassSpec kMarkerPointsSpec{.name = "MarkerPoints", .bound = &g_marker_points_class, .storage = kLuaStorageObject,
                                     .alignment = 16, .size_of = lua_size_of<MarkerPoints>,
                                     .construct = construct_markers, .methods = kMarkerMethods,
                                     .members = marker_members, .prerequisites = kMarkerPrerequisites,
                                     .size_method = true};
// Has a destruct entry, unlike the other specs here, because the object owns its heap-allocated
// producer.
const LuaClassSpec kMarkerJobsSpec{.name = "MarkerPointJobs", .bound = &g_marker_point_jobs_class,
                                   .storage = kLuaStorageObject, .alignment = 16,
                                   .size_of = lua_size_of<MarkerPointJobs>, .construct = construct_jobs,
                                   .ctor_arg_count = 1, .destruct = lua_destruct<MarkerPointJobs>,
                                   .methods = kJobsMethods, .members = jobs_members,
                                   .prerequisites = kJobsPrerequisites, .size_method = true};
const LuaClassSpec kUnsetPairSpec{.name = "UnsetFloatPair", .bound = &g_unset_float_pair_class,
                                  .storage = kLuaStorageObject, .alignment = 4, .size_of = lua_size_of<UnsetFloatPair>,
                                  .construct = lua_construct_default<UnsetFloatPair>, .members = pair_members,
                                  .size_method = true};
// Registers no fields or methods: scripts can construct the record but have nothing to read from
// it.
const LuaClassSpec kEmptyRecordSpec{.name = "EmptyRecord16", .bound = &g_empty_record16_class,
                                    .storage = kLuaStorageObject, .alignment = 16,
                                    .size_of = lua_size_of<EmptyRecord16>,
                                    .construct = lua_construct_default<EmptyRecord16>};
LUA_REGISTER_CLASS(kMarkerPointsSpec);
LUA_REGISTER_CLASS(kMarkerJobsSpec);
LUA_REGISTER_CLASS(kUnsetPairSpec);
LUA_REGISTER_CLASS(kEmptyRecordSpec);

}  // namespace
