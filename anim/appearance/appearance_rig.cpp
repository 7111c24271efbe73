// The rig evaluation of a character appearance: the rig shaped from the descriptor texts once a
// model exists, its parameter table set up, the saved joints walked into the render object's
// inverse matrices, the cloth pieces handed over and the pose-space parameters applied.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "anim/appearance/appearance_definitions.h"
#include "anim/appearance/character_appearance.h"
#include "anim/joint_chains.h"
#include "anim/rig/rig_param_hooks.h"
#include "platform/services/service_registry.h"
#include "render/pose.h"
#include "script/modules/look_at_rig.h"
#include "script/modules/script_config.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

int32_t g_appearance_restored_joint = 1;

void CharacterAppearance::apply_cloth_pieces() {
    NameHandle** first = &cloth_names.entries[0].name;
    static_assert(sizeof(NameSlot) == sizeof(NameHandle*));
    const int32_t n = cloth_names.count;
    std::sort(first, first + n, [](NameHandle* a, NameHandle* b) { return std::strcmp(a->c_str(), b->c_str()) < 0; });
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i) h ^= static_cast<uint32_t>(first[i]->hash);
    if (h != 0 && rig) {
        AppearanceClothContext context;
        context.morph_weights = &morph_weights;
        const AppearanceRenderObject* object = model ? model->render_object : nullptr;
        context.model_pose = object ? object->pose : nullptr;
        context.skin_source = object ? object->cloth_skin : nullptr;
        if (h == cloth_hash) rig->reapply_cloth(first, n, context);
        else rig->attach_cloth(first, n, context);
    }
    if (rig) rig->set_cloth_enabled(h != 0);
    cloth_hash = h;
    rig_applied = 1;
}

void CharacterAppearance::on_rig_ready() {
    Pose* rig_pose = rig ? rig->pose() : nullptr;
    if (!rig_pose) return;
    Pose::free(pose_copy);
    pose_copy = Pose::clone(rig_pose);
}

void appearance_table_name(const AppearanceText& a, char out[261]) {
    out[0] = 0;
    if (appearance_text_test_key(a, kAppearanceNoTableKey) == 1) return;
    const bool alternate = appearance_text_test_key(a, kAppearanceAltTableKey) == 1;
    std::snprintf(out, 261, "%s%s", kAppearanceTableName, alternate ? kAppearanceTableSuffix : "");
}

void AppearanceRig::walk_saved_joints(const AppearanceSavedJoint* saved, int32_t count, const AppearanceRenderObject* object) {
    Pose* p = pose();
    if (!p || !object || !object->joint_inverses || count <= 0) return;
    SavedJointMatrix list[2];
    const int32_t n = std::min(count, 2);
    for (int32_t i = 0; i < n; ++i) {
        list[i] = SavedJointMatrix{};
        list[i].joint = saved[i].joint;
        std::memcpy(list[i].matrix, saved[i].local, 64);
    }
    object->joint_inverses->fill_from_saved(p, list, n);
}

namespace {

struct ParamSetUp {
    AppearanceRigParams* params;
    Pose* pose;
};

// Runs as a protected step: the readers raise script errors for malformed tables, which must not
// cross the appearance's frames (reported as the engine's other callbacks are).
void set_up_params(lua_State* L, void* data) {
    const auto* c = static_cast<const ParamSetUp*>(data);
    AppearanceRigParams* p = c->params;
    lua_rawgeti(L, LUA_REGISTRYINDEX, p->table_ref);
    const int table = lua_gettop(L);
    if (p->set) g_rig_param_set_hooks.apply_to_rig(p->set);
    if (p->solver) {
        p->solver->reset();
        p->solver->param_set = p->set;
    }
    // The rig's own pose, which the table's script code cannot free (CallbackScope).
    if (p->set) g_rig_param_set_hooks.push_lua(p->set, [pose = c->pose] { return pose; }, LuaStackRef{L, table});
    if (p->solver) ScriptConfig::read(p->solver, c->pose, LuaStackRef{L, table}, p->targets[0], p->targets[1]);
    lua_settop(L, 0);
}

}  // namespace

bool CharacterAppearance::set_up_rig_params(lua_State* L, Pose* rig_pose) {
    AppearanceRigParams* p = rig ? rig->params() : nullptr;
    if (!L || !p || p->table_ref < 0) return false;
    const int top = lua_gettop(L);
    ParamSetUp call{p, rig_pose};
    const bool ok = script_protected_step(L, set_up_params, &call);
    if (!ok) ++script_errors;
    lua_settop(L, top);
    return ok;
}

void CharacterAppearance::apply_rig_params(Pose* rig_pose) {
    AppearanceRigParams* p = rig ? rig->params() : nullptr;
    AppearanceRenderObject* object = model->render_object;
    object->rig_value = nullptr;
    if (!p || !p->set) return;
    const float* value = nullptr;
    if (g_rig_param_set_hooks.apply_second_pass(p->set, rig_pose, kAppearanceRigValueName, &value))
        object->rig_value = value;
}

bool CharacterAppearance::evaluate_rig(lua_State* L) {
    if (!model || !pose_copy) return true;
    // The parameter table's readers may run script code: it cannot rebuild or release the
    // appearance under the evaluation (CallbackScope).
    CallbackScope calling(this);
    const float scale = appearance_text_read_float(source_text_a, "scale", 1.0f);
    if (rig) rig->set_scale(scale);
    if (model->render_object) {
        Pose* rig_pose = rig ? rig->pose() : nullptr;
        if (rig_pose) {
            rig_pose->set_name(NameArg(model->name ? model->name : g_none_name));
            char table[261];
            appearance_table_name(source_text_a, table);
            if (table[0] && value_tables) rig->bind_table(value_tables->find(NameArg(table)));
            AppearanceSavedJoint saved[2];
            int32_t saved_count = 0;
            for (const char* name : kAppearanceSavedJoints) {
                const int16_t j = rig_pose->find_joint(name);
                if (!rig_pose->valid_joint(j)) continue;
                saved[saved_count].joint = j;
                std::memcpy(saved[saved_count++].local, rig_pose->local_matrix(j), 64);
            }
            rig->set_scale(scale);
            rig_pose->update_world_transforms();
            rig->apply_appearance(source_text_a, source_text_b, model->render_object, morph_weights, saved, saved_count);
            rig_pose->update_world_transforms();
            set_up_rig_params(L, rig_pose);
            rig->walk_saved_joints(saved, saved_count, model->render_object);
            const int32_t k = g_appearance_restored_joint;
            if (rig_pose->valid_joint(k) && pose_copy->valid_joint(k)) {
                rig_pose->set_local_transform(k, pose_copy->local_matrix(k));
                rig_pose->world_dirty = 1;
            }
            rig->set_scale(rig->stored_scale());
            rig_pose->update_world_transforms();
        }
        apply_cloth_pieces();
        if (rig_pose) {
            // The rig's joints below the root take back the world matrices they had before.
            const int32_t n = std::min(rig_pose->joint_count, pose_copy->joint_count);
            for (int32_t j = 1; j < n; ++j) std::memcpy(rig_pose->world_matrix(j), pose_copy->world_matrix(j), 64);
            apply_rig_params(rig_pose);
        }
    }
    Pose::free(pose_copy);
    pose_copy = nullptr;
    if (environment) environment->rig_evaluated();
    for (int32_t i = 0; i < param_sets.capacity; ++i) {
        if (!param_sets.is_live(i)) continue;
        NameHashMap& requests = reinterpret_cast<MaterialParamSet*>(param_sets.value_at(i))->texture_requests;
        for (int32_t r = 0; r < requests.capacity; ++r)
            if (requests.is_live(r))
                if (AppearanceTextureJob* job = *reinterpret_cast<AppearanceTextureJob**>(requests.value_at(r))) {
                    // The requests stay (their signatures keep their textures across rebuilds);
                    // what the jobs painted with goes.
                    job->release_layer();
                    OwnerList::clear(job->state);
                    job->pending = 0;
                }
    }
    calling.end();
    // The script callback comes last, and nothing of the appearance is read after it: it may
    // release the appearance, rebuild it or drop it. Its error (or yield) is reported as the
    // engine's other callbacks' are.
    if (!L || rig_callback == -1) return true;
    const int top = lua_gettop(L);
    // The callback lies in the appearance's own table (its script value's), where one that refers
    // to its appearance is collected with it; a value being collected calls nothing.
    if (!LuaBinding::push_handed_out_value(L, this) || !LuaBinding::push_own_table(L, -1, false)) {
        lua_settop(L, top);
        return true;
    }
    lua_pushlightuserdata(L, &rig_callback);
    lua_rawget(L, -2);
    const bool ok = script_pcall(L, 0, 0);
    lua_settop(L, top);
    return ok;
}
