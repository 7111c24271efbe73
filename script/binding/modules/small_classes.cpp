/*
 * Implements several small types and binds them to Lua: the script-facing functions check their
 * arguments, then call the plain C++ operations near the top. A call slot owns at most one pending
 * call and deletes it on completion, replacement or collection. A job ticket goes through claim,
 * submit and wait in that order, and its destruction gives back whatever it still holds. Name
 * values carry counted references, so copying, pushing and collecting them adjusts the count,
 * while the distribution, the triplet and the enumerations are plain numbers. The specs near the
 * end tie these functions to their script names.
 */
#include "script/binding/modules/small_classes.h"

#include <cmath>
#include <new>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "geometry/random.h"
#include "script/binding/fatal_error.h"

LuaBoundClass g_pending_call_service_class;
LuaBoundClass g_pending_call_slot_class;
LuaBoundClass g_script_job_ticket_class;
LuaBoundClass g_script_name_class;
LuaBoundClass g_normal_distribution_2d_class;
LuaBoundClass g_triplet_kind_class;
LuaBoundClass g_triplet2_class;
LuaBoundClass g_option_enum3_class;
LuaBoundClass g_option_enum2_class;
LuaBoundClass g_inactive_service_class;

// ---------------------------------------------------------------------------------------------
// Engine operations.

void PendingCallSlot::drop() {
    // An idle slot has nothing to cancel, so a repeated drop, or one after poll() has finished the
    // call, does nothing.
    if (!pending) return;
    pending->cancel();
    delete pending;
    pending = nullptr;
}

void PendingCallSlot::start(const InputSourceId& source, const NameArg& text) {
    // The old call is cancelled before the service starts the new one, so the slot has at most one
    // call in flight. Without a service the slot ends up idle.
    drop();
    pending = service ? service->start(source, text) : nullptr;
}

bool PendingCallSlot::poll(float dt) {
    // An idle slot reports true, so a caller that goes on polling after completion gets the same
    // answer and finish() does not run twice.
    if (!pending) return true;
    if (!pending->is_complete(dt)) return false;
    pending->finish();
    delete pending;
    pending = nullptr;
    return true;
}

int32_t ScriptJobTicket::claim(JobSystem* s) {
    worker_slot = JobSystem::claim_worker(s->group);  // fatal when all are busy
    // Remembered because wait() and release() take no system argument and must give things back
    // where they came from.
    system = s;
    return worker_slot;
}

namespace {
// The completion passed in submit() carries this constant's address, so it needs storage that
// outlasts the submission.
constexpr int32_t kTicketTag = 0;
}

void ScriptJobTicket::submit(JobSystem* s, const NameArg& job_name) {
    (void)job_name;
    if (worker_slot < 1 || s != system) return;  // nothing claimed on this system
    // The record array is allocated at the first submission and reused by later ones until
    // release() frees it.
    if (!jobs) jobs = s->allocate_jobs(0, 1);
    if (!jobs) fatal_error("job records: out of memory");
    JobSystem::set_worker_jobs(s->group, jobs, worker_slot);
    wait_handle = JobSystem::submit(s->group, worker_slot, JobCompletion{&kTicketTag, 0});
    // From here the wait handle stands for the submission; clearing the slot keeps release() from
    // marking the worker free by hand.
    worker_slot = -1;
}

void ScriptJobTicket::wait() {
    // No handle means nothing was submitted or it was waited for already, so a second wait returns
    // at once.
    if (!wait_handle) return;
    system->wait(wait_handle);
    system->release_wait(wait_handle);
    wait_handle = nullptr;
}

void ScriptJobTicket::release() {
    // Waiting comes first because a running submission still uses the record array freed below.
    wait();
    if (worker_slot >= 1 && system) {
        // A claimed worker that never ran anything is free again.
        system->group->busy[worker_slot - 1].value.store(0, std::memory_order_release);
        // Slots count from 1 and busy flags from 0, so slot 3 clears busy[2]. Forgetting the slot
        // keeps a second release() from freeing a worker that has since been claimed elsewhere.
        worker_slot = -1;
    }
    if (jobs && system) system->free_jobs(jobs);
    jobs = nullptr;
}

namespace {
// Lower limit for the logarithm's argument: without it, u = 1 would take log(0) and give an
// infinite radius.
constexpr float kNormalBound = 1e-7f;
constexpr float kTwoPi = 6.28318530717958647692f;
// The radius half of a Box-Muller transform: u = 0 gives 0 and u = 0.5 about 1.177. The bound caps
// it at about sqrt(32.24) = 5.68, so a sample stays within about 5.68 deviations of its mean.
float radius_of(float u) { return std::sqrt(std::fmax(0.0f, -2.0f * std::log(std::fmax(1.0f - u, kNormalBound)))); }
float angle_factor(float u) { return std::cos(kTwoPi * u); }
// Gaussian density; the long constant is the square root of two pi. At the mean with deviation 1
// the result is about 0.399.
float normal_pdf(float x, float mean, float deviation) {
    const float z = (x - mean) / deviation;
    return std::exp(-0.5f * z * z) / (deviation * 2.50662827463100050242f);
}
}  // namespace

Float2ValueA NormalDistribution2D::sample(int32_t& state) const {
    // The draws are separate statements because their order decides the result. Inside the
    // products below, the order of evaluation would be unspecified and the same state could give
    // different samples.
    const float u1 = lcg31_next_unit(state);
    const float u2 = lcg31_next_unit(state);
    const float u3 = lcg31_next_unit(state);
    const float u4 = lcg31_next_unit(state);
    // In each pair the first draw sets the angle and the second the radius: u3 = 0 and u4 = 0.5
    // put x at about mean_x + 1.177 * deviation_x.
    return {mean_x + deviation_x * radius_of(u4) * angle_factor(u3), mean_y + deviation_y * radius_of(u2) * angle_factor(u1)};
}

float NormalDistribution2D::density(const Float2ValueA& p) const {
    return normal_pdf(p.y, mean_y, deviation_y) * normal_pdf(p.x, mean_x, deviation_x);
}

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

// PendingCallSlot.
PendingCallSlot* slot_self(lua_State* L) { return lua_self<PendingCallSlot>(L, g_pending_call_slot_class); }
void construct_slot(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The slot keeps a plain pointer to the service and does not own it; drop() deletes the call
    // and leaves the service alone.
    auto* service = static_cast<PendingCallService*>(
        LuaBinding::to_native(L, &g_pending_call_service_class.descriptor, first, nullptr));
    new (object) PendingCallSlot{service, nullptr};
}
// Collecting a slot with a call in flight cancels that call.
void destruct_slot(LuaClassDescriptor*, void* object) { static_cast<PendingCallSlot*>(object)->drop(); }
int slot_start(lua_State* L) {
    PendingCallSlot* s = slot_self(L);
    auto* source = static_cast<InputSourceId*>(LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr));
    // Both arguments are converted before start() runs, since start() begins by dropping the call
    // in progress.
    NameArg text = LuaBinding::check_name_arg(L, 3);
    s->start(*source, text);
    return 0;
}
int slot_poll(lua_State* L) {
    PendingCallSlot* s = slot_self(L);
    lua_pushboolean(L, s->poll(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
int slot_idle(lua_State* L) {
    lua_pushboolean(L, slot_self(L)->idle());
    return 1;
}

// ScriptJobTicket.
ScriptJobTicket* ticket_self(lua_State* L) { return lua_self<ScriptJobTicket>(L, g_script_job_ticket_class); }
JobSystem* check_system(lua_State* L, int arg) {
    return static_cast<JobSystem*>(LuaBinding::to_native(L, &g_job_system_class.descriptor, arg, nullptr));
}
void construct_ticket(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) ScriptJobTicket{-1, 0, nullptr, nullptr, nullptr};
}
// Collection can block here, because release() waits for a submission that is still running.
void destruct_ticket(LuaClassDescriptor*, void* object) { static_cast<ScriptJobTicket*>(object)->release(); }
int ticket_claim(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    JobSystem* s = check_system(L, 2);
    // A second claim would overwrite the slot number and leave the earlier worker marked busy.
    // After a submission, the script has to call wait() before it can claim again.
    if (t->worker_slot >= 1 || t->wait_handle) luaL_argerror(L, 1, "the ticket already holds a worker");
    lua_pushinteger(L, t->claim(s));
    return 1;
}
int ticket_submit(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    JobSystem* s = check_system(L, 2);
    NameArg name = LuaBinding::check_name_arg(L, 3);
    // submit() returns silently on this condition, so it is tested here first to give the script
    // an error.
    if (t->worker_slot < 1 || s != t->system) luaL_argerror(L, 2, "no worker of this job system is claimed");
    if (t->wait_handle) t->wait();
    t->submit(s, name);
    return 0;
}
int ticket_wait(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    // The argument is converted for its type check alone; wait() uses the system remembered by the
    // claim.
    check_system(L, 2);
    t->wait();
    return 0;
}
int ticket_slot(lua_State* L) {
    lua_pushinteger(L, ticket_self(L)->worker_slot);
    return 1;
}

// ScriptName.
void* name_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    auto* slot = static_cast<NameHandle**>(LuaBinding::to_native(L, d, arg, nullptr));
    if (out && slot) {
        NameHandle** target = static_cast<NameHandle**>(out);
        // An equal handle is left untouched, as releasing it first could drop the last reference
        // just before it is added again. The target must already hold an initialised handle,
        // because it is compared and released.
        if (*target != *slot) {
            name_release(*target);
            *target = name_add_ref(*slot);
        }
    }
    return slot;
}
int name_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    // The object is the address of a handle, not the handle itself.
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    auto* slot = static_cast<NameHandle**>(LuaBinding::new_value(L, d, sizeof(NameHandle*), 0));
    *slot = name_add_ref(*static_cast<NameHandle* const*>(object));
    return 1;
}
void name_destruct(LuaClassDescriptor*, void* object) { name_release_and_clear(*static_cast<NameHandle**>(object)); }
int name_gc(lua_State* L) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    if (h && h->object && h->descriptor()) h->descriptor()->destruct(h->descriptor(), h->object);
    return 0;
}
int name_text(lua_State* L) {
    NameHandle* n = *static_cast<NameHandle**>(LuaBinding::to_native(L, &g_script_name_class.descriptor, 1, nullptr));
    // Passing the length keeps zero bytes inside a name; a null handle reads as an empty string.
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushstring(L, "");
    return 1;
}

// NormalDistribution2D.
NormalDistribution2D* normal_self(lua_State* L) { return lua_self<NormalDistribution2D>(L, g_normal_distribution_2d_class); }
// The y pair comes before the x pair: arguments (1, 2, 3, 4) give mean_y 1, deviation_y 2, mean_x
// 3 and deviation_x 4.
void construct_normal(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* n = static_cast<NormalDistribution2D*>(object);
    n->mean_y = static_cast<float>(luaL_checknumber(L, first));
    n->deviation_y = static_cast<float>(luaL_checknumber(L, first + 1));
    n->mean_x = static_cast<float>(luaL_checknumber(L, first + 2));
    n->deviation_x = static_cast<float>(luaL_checknumber(L, first + 3));
}
int normal_sample(lua_State* L) {
    NormalDistribution2D* n = normal_self(L);
    auto* g = static_cast<Lcg31*>(LuaBinding::to_native(L, &g_lcg31_class.descriptor, 2, nullptr));
    // The state is passed by reference, so the script's own generator advances by four steps.
    const Float2ValueA v = n->sample(g->state);
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
int normal_density(lua_State* L) {
    NormalDistribution2D* n = normal_self(L);
    Float2ValueA p{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, 2, &p);
    lua_pushnumber(L, n->density(p));
    return 1;
}
void normal_members(LuaClassBuilder& b) {
    // Each field views two neighbouring floats as one value: mean and deviation of y at byte 0,
    // those of x at byte 8. Reordering the struct would break these offsets.
    b.add_value_field_readonly<g_float2_value_class>("y", 0);
    b.add_value_field_readonly<g_float2_value_class>("x", 8);
}

// Triplet2.
void init_triplet(uintptr_t, void* object) { *static_cast<Triplet2*>(object) = {}; }
void triplet_members(LuaClassBuilder& b) {
    // With a 4-byte kind and 8-byte values, the offsets are 0, 4, 12 and 20, which fills the 28
    // bytes.
    b.add_value_field<g_triplet_kind_class>("kind", 0);
    b.add_value_field<g_float2_value_class>("a", static_cast<int32_t>(offsetof(Triplet2, a)));
    b.add_value_field<g_float2_value_class>("b", static_cast<int32_t>(offsetof(Triplet2, b)));
    b.add_value_field<g_float2_value_class>("c", static_cast<int32_t>(offsetof(Triplet2, c)));
}

// The inactive service: arguments are checked, nothing happens.
void check_i64(lua_State* L, int arg) {
    // Takes a boxed 64-bit value or a Lua integer; luaL_checkinteger raises the error for other
    // arguments.
    if (!LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) luaL_checkinteger(L, arg);
}
int inactive_a(lua_State* L) {
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    check_i64(L, 2);
    return 0;
}
int inactive_b(lua_State* L) {
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr);
    luaL_checkstring(L, 3);
    check_i64(L, 5);
    return 0;
}
int inactive_c(lua_State* L) {
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr);
    return 0;
}

const LuaClassSpec kServiceSpec{.name = "PendingCallService", .bound = &g_pending_call_service_class,
                                .storage = kLuaStorageAbstract, .collectable = false};
const LuaMethod kSlotMethods[] = {{"start", slot_start}, {"poll", slot_poll}, {"idle", slot_idle}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_pending_call_service_class, &g_input_source_id_class};
const LuaClassSpec kSlotSpec{.name = "PendingCallSlot", .bound = &g_pending_call_slot_class,
                             .size_of = lua_size_of<PendingCallSlot>, .construct = construct_slot, .ctor_arg_count = 1,
                             .destruct = destruct_slot, .methods = kSlotMethods, .prerequisites = kSlotPrerequisites};

const LuaMethod kTicketMethods[] = {{"claim", ticket_claim}, {"submit", ticket_submit}, {"wait", ticket_wait}};
const LuaProperty kTicketProperties[] = {{"worker_slot", ticket_slot, nullptr}};
LuaBoundClass* const kTicketPrerequisites[] = {&g_job_system_class};
const LuaClassSpec kTicketSpec{.name = "ScriptJobTicket", .bound = &g_script_job_ticket_class,
                               .size_of = lua_size_of<ScriptJobTicket>, .construct = construct_ticket,
                               .destruct = destruct_ticket, .methods = kTicketMethods, .properties = kTicketProperties,
                               .prerequisites = kTicketPrerequisites};

const LuaMethod kNameMethods[] = {{"text", name_text}, {"__tostring", name_text}};
// The value is a counted pointer, so the spec supplies its own conversion, push, destructor and
// finalizer. Copying the bytes alone would leave two holders sharing one reference.
const LuaClassSpec kNameSpec{.name = "ScriptName", .bound = &g_script_name_class, .storage = kLuaStorageValue,
                             .to_native = name_to_native, .push = name_push, .destruct = name_destruct,
                             .value_size = static_cast<int32_t>(sizeof(NameHandle*)), .finalizer = name_gc,
                             .methods = kNameMethods};

const LuaMethod kNormalMethods[] = {{"sample", normal_sample}, {"density", normal_density}};
LuaBoundClass* const kNormalPrerequisites[] = {&g_float2_value_class, &g_lcg31_class};
const LuaClassSpec kNormalSpec{.name = "NormalDistribution2D", .bound = &g_normal_distribution_2d_class,
                               .alignment = 4, .size_of = lua_size_of<NormalDistribution2D>,
                               .construct = construct_normal, .ctor_arg_count = 4, .methods = kNormalMethods,
                               .members = normal_members, .prerequisites = kNormalPrerequisites};

const LuaEnumValue kTripletKinds[] = {{"Any", 0}, {"First", 1}, {"Second", 2}, {"Third", 3}, {"Pair", 4}, {"All", 5}};
// Triplet2 stores its kind as an int32_t, hence the 4-byte conversions; the option enumerations
// below use 1-byte ones.
const LuaClassSpec kTripletKindSpec{.name = "TripletKind", .bound = &g_triplet_kind_class, .storage = kLuaStorageEnum,
                                    .alignment = 4, .to_native = value4_to_native, .push = value4_push,
                                    .enum_values = kTripletKinds};
LuaBoundClass* const kTripletPrerequisites[] = {&g_triplet_kind_class, &g_float2_value_class};
const LuaClassSpec kTripletSpec{.name = "Triplet2", .bound = &g_triplet2_class, .alignment = 4,
                                .to_native = lua_value_to_native<Triplet2>, .push = lua_value_push<Triplet2>,
                                .init_default = init_triplet, .value_size = static_cast<int32_t>(sizeof(Triplet2)),
                                .trivial = true, .members = triplet_members, .prerequisites = kTripletPrerequisites};

const LuaEnumValue kOption3[] = {{"Off", 0}, {"On", 1}, {"Auto", 2}};
// A second name for 0, the value also called "Off".
const LuaEnumValue kOption3Aliases[] = {{"None", 0}};
const LuaClassSpec kOption3Spec{.name = "OptionEnum3", .bound = &g_option_enum3_class, .storage = kLuaStorageEnum,
                                .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                .enum_values = kOption3, .enum_aliases = kOption3Aliases};
const LuaEnumValue kOption2[] = {{"No", 0}, {"Yes", 1}};
const LuaClassSpec kOption2Spec{.name = "OptionEnum2", .bound = &g_option_enum2_class, .storage = kLuaStorageEnum,
                                .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                .enum_values = kOption2};

const LuaMethod kInactiveMethods[] = {{"report", inactive_a}, {"invite", inactive_b}, {"forget", inactive_c}};
LuaBoundClass* const kInactivePrerequisites[] = {&g_input_source_id_class, &g_int64_value_class};
const LuaClassSpec kInactiveSpec{.name = "InactiveService", .bound = &g_inactive_service_class,
                                 .methods = kInactiveMethods, .prerequisites = kInactivePrerequisites};

LUA_REGISTER_CLASS(kServiceSpec);
LUA_REGISTER_CLASS(kSlotSpec);
LUA_REGISTER_CLASS(kTicketSpec);
LUA_REGISTER_CLASS(kNameSpec);
LUA_REGISTER_CLASS(kNormalSpec);
LUA_REGISTER_CLASS(kTripletKindSpec);
LUA_REGISTER_CLASS(kTripletSpec);
LUA_REGISTER_CLASS(kOption3Spec);
LUA_REGISTER_CLASS(kOption2Spec);
LUA_REGISTER_CLASS(kInactiveSpec);

}  // namespace

int push_script_name(lua_State* L, NameHandle* name) {
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    // name_push() expects the address of a handle, so the parameter's own address is passed. It
    // adds a reference for the script value, and the caller keeps its own.
    return name_push(L, &g_script_name_class.descriptor, &name);
}
