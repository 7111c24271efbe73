/*
 * Feeds a cloth host from a Lua description table. attach_cloth collects piece names and morph
 * weights in locals, then runs load_protected under lua_pcall, so a script error ends up in
 * load_errors instead of unwinding through the caller. Without a host the calls leave cloth alone,
 * though reapply_cloth still counts.
 */
#include "anim/appearance/appearance_cloth_rig.h"

#include <cstring>

#include "anim/cloth/cloth_host.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/stack_ref.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Borrows attach_cloth's locals, which outlive the protected call that reads them.
struct LoadCall {
    ClothHost* host;
    const MorphWeights* weights;
    const ClothPieceNames* pieces;
    Pose* model;
};

// Runs under a protected call: the description is argument 1; loading raises script errors for
// malformed descriptions, which must not cross the appearance's frames.
int load_protected(lua_State* L) {
    const auto* call = static_cast<const LoadCall*>(lua_touserdata(L, lua_upvalueindex(1)));
    call->host->attach_definitions(nullptr, LuaStackRef{L, 1}, call->weights, call->pieces, call->model);
    return 0;
}

}  // namespace

void ClothHostRig::set_skin_source(const ClothSkinSource* source) {
    if (!host_) return;
    for (int32_t i = 0; i < host_->count(); ++i) host_->components[i]->skin_source = source;
}

void ClothHostRig::attach_cloth(NameHandle* const* names, int32_t count, const AppearanceClothContext& context) {
    // Comes before the early return, so components get the new source even when there is no
    // description to load.
    set_skin_source(context.skin_source);
    if (!host_ || !L_ || description_ref_ < 0) return;
    ClothPieceNames pieces;
    // Null names take no place, and names beyond kClothPieces are dropped.
    for (int32_t i = 0; i < count && pieces.count < kClothPieces; ++i)
        if (names[i]) pieces.names[pieces.count++] = name_add_ref(names[i]);
    MorphWeights weights;
    if (const NameHashMap* m = context.morph_weights)
        for (int32_t i = 0; i < m->capacity; ++i) {
            if (!m->is_live(i)) continue;
            float w;
            std::memcpy(&w, m->value_at(i), sizeof w);
            weights.set(NameArg(m->key_at(i)), w);
        }
    LoadCall call{host_, &weights, &pieces, context.model_pose};
    const int top = lua_gettop(L_);
    lua_pushlightuserdata(L_, &call);
    lua_pushcclosure(L_, load_protected, 1);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, description_ref_);
    if (lua_pcall(L_, 1, 0, 0) != 0) ++load_errors;
    else ++loads;
    // Also drops the error message that a failed call leaves on the stack.
    lua_settop(L_, top);
    // Settling is requested after a failed load too.
    host_->request_settle_all();
}

void ClothHostRig::reapply_cloth(NameHandle* const*, int32_t, const AppearanceClothContext& context) {
    set_skin_source(context.skin_source);
    ++reapplied;
}

void ClothHostRig::set_cloth_enabled(bool on) {
    if (host_) host_->set_enabled(on);
}
