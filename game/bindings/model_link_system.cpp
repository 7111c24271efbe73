// The model link system and its script class.
#include "game/bindings/model_link_system.h"

#include <cstring>

#include "game/bindings/link_records.h"
#include "game/state/jobs/job_record.h"
#include "render/render_object.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table.h"
#include "script/hosting/component_table_script.h"

// Drives the render instances of linked models from per-entity tables, as a job or from a script.
// Both routes end in ModelLinkSystem::run: the kernel takes the system and the settings table from
// its inputs, while the script method first checks arguments, element sizes and tables held by
// jobs. The system stores plain pointers to its tables and releases none of them. bind_context
// supplies the context that is handed to every attach, null until then, together with a script
// reference that the destructor gives back.
LuaBoundClass g_model_link_system_class;
EngineRecordClass g_link_owner_class("LinkOwner", sizeof(LinkOwner));
EngineRecordClass g_model_holder_class("ModelHolder", sizeof(ModelHolder));

namespace {
// A null table gives null for every entity, so run treats a table that was never set just like a
// missing component.
template <typename T>
T* element_of(ComponentTable* table, uint32_t e) {
    return table ? static_cast<T*>(table->element(e)) : nullptr;
}

// The hidden state of a holder whose link is not shown.
void hide(ModelHolder* holder, const LinkSettings& settings, const LinkOwnerRecord& owner) {
    // The settings have a say only while the owner's flag is set. With the flag set and
    // state_when_hidden 0, the instance is set inactive; with the flag clear, it is deactivated
    // whatever the settings hold.
    if (owner.owner_flag)
        RenderInstance::set_active(holder, settings.state_when_hidden != 0);
    else
        RenderInstance::deactivate(holder);
}

void add_link_keys(RenderObject* object) {
    // A model may have no linked object, so null is accepted here and the caller need not test for
    // it.
    if (!object) return;
    object->add_key(kLinkKeyA);
    object->add_key(kLinkKeyB);
}
void remove_link_keys(RenderObject* object) {
    if (!object) return;
    object->remove_key(kLinkKeyA);
    object->remove_key(kLinkKeyB);
}
}  // namespace

void ModelLinkSystem::init_default() {
    std::memset(this, 0, sizeof *this);
    // Zero is not the empty value for a script reference, so the -1 has to follow the memset. The
    // old reference is overwritten, not released, so this belongs on storage that holds none.
    context_ref = -1;
}

void ModelLinkSystem::run(ComponentTable* link_settings) const {
    for (uint32_t e = 0; e < static_cast<uint32_t>(kMaxEntities); ++e) {
        const auto* l = element_of<const LinkSettings>(link_settings, e);
        const auto* o = element_of<const LinkOwner>(anchors, e);
        auto* h = element_of<ModelHolder>(primary_models, e);
        auto* s = element_of<LinkState>(link_states, e);
        // The secondary holder is left out of this test because it is optional: without one, the
        // entity's primary model is still handled.
        if (!l || !o || !h || !s || !o->owner) continue;
        const LinkOwnerRecord& r = *o->owner;
        const int64_t key = r.attach_key ? *r.attach_key : 0;
        LinkPart* p = r.part;
        // An entity skipped here or above keeps its link state from earlier runs, since nothing
        // has been written yet.
        if (!p || !p->ready) continue;
        ModelHolder* h2 = element_of<ModelHolder>(secondary_models, e);

        if (h->model) {
            if (l->show) {
                // The recorded mode is the same number that attach receives: 1 for the primary
                // instance, 2 for the secondary.
                s->primary_mode = 1;
                RenderInstance::attach(h, context, key, 1);
                s->primary_attached = 1;
                // Being shown and being active are separate: with show set and the owner's flag 0,
                // the instance is attached but inactive.
                RenderInstance::set_active(h, r.owner_flag != 0);
            } else {
                // Only the attached flag is cleared on this side; primary_mode keeps the value of
                // the last attach.
                RenderInstance::detach(h);
                s->primary_attached = 0;
                hide(h, *l, r);
            }
            // Reached only when the primary holder has a model, so a secondary model without a
            // primary one is neither attached nor detached.
            if (h2 && h2->model) {
                if (l->show) {
                    s->secondary_mode = 2;
                    RenderInstance::attach(h2, context, key, 2);
                    RenderInstance::set_active(h2, r.owner_flag != 0);
                } else {
                    RenderInstance::detach(h2);
                    hide(h2, *l, r);
                }
            }
        } else {
            s->primary_attached = 0;
        }

        // Runs after the attach, detach and active-state calls, and tests the model again, so the
        // mirrored state is the one those calls leave behind. Moving this block above them would
        // mirror the state from before this run.
        if (l->track_mode == 1 && h->model) {
            ModelHolder& q = p->holder;
            RenderObject* linked = h->model->linked ? &h->model->linked->object : nullptr;
            if (h->model->active) {
                add_link_keys(q.object);
                ModelHolder::set_mark(&q, true);
                add_link_keys(linked);
            } else {
                remove_link_keys(q.object);
                // Setting the mark is unconditional, but clearing it is attempted only while bit 0
                // of the holder's flags is set.
                if (q.holder_flags & 1u) ModelHolder::set_mark(&q, false);
                remove_link_keys(linked);
            }
        }
    }
}

void model_link_run_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    // The null test comes first, so a missing input ends the job quietly before the size check or
    // any cast looks at it.
    if (!in[0].data || !in[1].data) return;
    kernel_check_size(in[0], static_cast<int32_t>(sizeof(ModelLinkSystem)));
    in[0].as<const ModelLinkSystem>()->run(static_cast<ComponentTable*>(in[1].data));
}
const JobTypeDescriptor g_model_link_run_job_type = make_job_type(model_link_run_kernel, hash_name32("model_link_run"));
namespace {
// Defined after the descriptor in the same source file, so the descriptor is initialised before
// this registration uses it at start-up.
const JobTypeRegistration s_run_job(g_model_link_run_job_type);
}

// ---- Script class.

namespace {
ModelLinkSystem* system_self(lua_State* L) { return lua_self<ModelLinkSystem>(L, g_model_link_system_class); }
void init_system(uintptr_t, void* object) { static_cast<ModelLinkSystem*>(object)->init_default(); }
void construct_system(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ModelLinkSystem*>(object)->init_default();
}
void destruct_system(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<ModelLinkSystem*>(object);
    // The context reference is the one thing the system has to give back; the tables are left
    // alone.
    LuaBinding::release_ref(script_calling_state(), &s->context_ref);
}

void* check_bound(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    // luaL_typerror does not return, so the descriptor is non-null on the next line.
    if (!d) luaL_typerror(L, arg, "bound object");
    return LuaBinding::to_native(L, d, arg, nullptr);
}
int system_run(lua_State* L) {
    ModelLinkSystem* s = system_self(L);
    // Arguments 2 to 6 are checked for their kind and then dropped: three bound objects, a number,
    // and a number or 64-bit value. The run works from the context and tables stored in the system
    // and from the settings table in argument 7.
    for (int arg = 2; arg <= 4; ++arg) check_bound(L, arg);
    luaL_checknumber(L, 5);
    if (!lua_isnumber(L, 6)) LuaBinding::to_native(L, &g_int64_value_class.descriptor, 6, nullptr);
    auto* settings = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, 7, nullptr));
    // The run reads each element as a LinkSettings, so a smaller stride would make it read past
    // the element. This and the checks below come before the run, so a refused call changes no
    // model or link state.
    if (settings->stride < static_cast<int32_t>(sizeof(LinkSettings)))
        luaL_argerror(L, 7, lua_pushfstring(L, "table of LinkSettings expected, its elements hold %d bytes", settings->stride));
    refuse_job_held_table(L, settings, JobValueUse::kRead);  // the run reads its elements
    // It writes the link states and the models' holders, and reads the anchors.
    refuse_job_held_tables(L, 1, {{"link_states", s->link_states, JobValueUse::kWrite},
                                  {"primary_models", s->primary_models, JobValueUse::kWrite},
                                  {"secondary_models", s->secondary_models, JobValueUse::kWrite},
                                  {"anchors", s->anchors, JobValueUse::kRead}});
    // The link_states member accepts any component table, so its elements are checked against
    // LinkState here, at the time of use.
    refuse_number_record_table(L, 1, "link_states", s->link_states, sizeof(LinkState), nullptr);
    s->run(settings);
    return 0;
}
int system_check(lua_State* L) {
    system_self(L);
    check_bound(L, 2);
    check_bound(L, 3);
    return 0;
}
int system_bind_context(lua_State* L) {
    ModelLinkSystem* s = system_self(L);
    // This raw pointer is what run uses, while the reference stored below is what keeps the object
    // alive, so the two must be changed together.
    s->context = check_bound(L, 2);
    // Kept with the system, so that a context that refers back to it is collected with it.
    LuaBinding::keep_script_member(L, 1, &s->context_ref, 2);
    return 0;
}
int set_table(lua_State* L, int arg, void* field) {
    // Nil clears the member. Without link_states the run skips every entity, because element_of
    // then finds no state for any of them.
    ComponentTable* t = lua_isnil(L, arg) ? nullptr
                                          : static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
    std::memcpy(field, &t, sizeof t);
    return 0;
}
int push_table(lua_State* L, const void* field) {
    ComponentTable* t;
    std::memcpy(&t, field, sizeof t);
    return LuaBinding::push_object(L, &g_component_table_class.descriptor, t);
}
void system_members(LuaClassBuilder& b) {
    // These three tables lead to records holding pointers that the run follows, so they use the
    // engine-record helper and not set_table. The settings member is a 64-bit value and not the
    // LinkSettings table, which run receives as an argument.
    add_engine_record_table_member<g_model_holder_class>(b, "primary_models", offsetof(ModelLinkSystem, primary_models));
    add_engine_record_table_member<g_model_holder_class>(b, "secondary_models", offsetof(ModelLinkSystem, secondary_models));
    add_engine_record_table_member<g_link_owner_class>(b, "anchors", offsetof(ModelLinkSystem, anchors));
    b.add_member("link_states", &ModelLinkSystem::link_states, set_table, push_table)
        .add_value_field<g_int64_value_class>("settings", offsetof(ModelLinkSystem, settings));
}
const LuaMethod kSystemMethods[] = {{"run", system_run}, {"check", system_check}, {"bind_context", system_bind_context}};
LuaBoundClass* const kSystemPrerequisites[] = {&g_component_table_class, &g_int64_value_class, &g_link_settings_class};
const LuaClassSpec kSystemSpec{.name = "ModelLinkSystem",
                               .bound = &g_model_link_system_class,
                               .alignment = 8,
                               .size_of = lua_size_of<ModelLinkSystem>,
                               .construct = construct_system,
                               .destruct = destruct_system,
                               .init_default = init_system,
                               .methods = kSystemMethods,
                               .members = system_members,
                               .prerequisites = kSystemPrerequisites};
LUA_REGISTER_CLASS(kSystemSpec);
}  // namespace
