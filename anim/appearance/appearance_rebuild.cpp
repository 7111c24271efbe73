// The rebuild of a character appearance: runs the definitions' script callbacks once per material
// definition and refills the parameter sets from their results.
#include <cstring>
#include <memory>
#include <vector>

#include "anim/appearance/appearance_definitions.h"
#include "render/texture_resource.h"
#include "script/binding/number_range.h"
#include "script/binding/script_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

NameHandle* g_none_name = StringPool::instance().intern("<none>");

namespace {

// Texts reach scripts as tables {tag = string, bytes = string of the used payload}.
void push_text(lua_State* L, const AppearanceText& t) {
    lua_createtable(L, 0, 2);
    // lua_pushstring reads up to a zero byte, so a tag whose eighth byte is not zero is passed as
    // empty instead of being read past its end.
    lua_pushstring(L, t.tag[7] == 0 ? t.tag : "");
    lua_setfield(L, -2, "tag");
    const int32_t n = t.length < 0 ? 0 : (t.length > kAppearanceTextCapacity ? kAppearanceTextCapacity : t.length);
    lua_pushlstring(L, reinterpret_cast<const char*>(t.bytes), static_cast<size_t>(n));
    lua_setfield(L, -2, "bytes");
}

// A new reference: the interned string at the index, else the empty name.
NameHandle* name_at(lua_State* L, int index) {
    // Tests the exact type because lua_tolstring would also accept a number and turn the stack
    // slot into a string; a number gives the empty name here. The caller releases the result in
    // both cases.
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return StringPool::instance().intern(s, static_cast<uint32_t>(n));
    }
    return name_add_ref(StringPool::instance().empty());
}

bool is_empty_name(const NameHandle* n) { return !n || n->length() == 0; }

}  // namespace

// Calls the registry function `ref` with copies of the given stack slots. The slots must be
// absolute indices, since the function and earlier arguments are already pushed when each one is
// copied. After true, `results` values lie on top for the caller to pop; after false the caller
// pops nothing. A ref of -1 or a value that is no function is simply "no callback"; only a failed
// call raises script_errors.
bool CharacterAppearance::call_ref(lua_State* L, int32_t ref, std::initializer_list<int> args, int results) {
    if (ref == -1) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    for (int a : args) lua_pushvalue(L, a);
    // Reported as the engine's other callbacks' errors are; the results count as nil.
    if (!script_pcall(L, static_cast<int>(args.size()), results)) {
        ++script_errors;
        return false;
    }
    return true;
}

bool CharacterAppearance::rebuild(lua_State* L, const AppearanceDefinitions& defs, bool morphs_off) {
    if (!L || !begin_rebuild()) return false;
    // The definitions' functions run while the parameter sets are filled: they cannot rebuild or
    // release the appearance under the rebuild.
    CallbackScope calling(this);
    NameHandle* model_name = appearance_text_read_name(applied_text_a, kModelNameKey);
    if (is_empty_name(model_name)) {
        name_release(model_name);
        model_name = StringPool::instance().intern(kDefaultModelName);
    }
    name_release(model->name);
    model->name = model_name;

    // The compositor refresh over the definitions' layer list (none: no layers).
    if (defs.layer_list != -1) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, defs.layer_list);
        update_compositor_from_script(L, -1);
        lua_pop(L, 1);
    } else {
        update_compositor(nullptr, 0);
    }
    rebuilding_ = &defs;

    const bool alternate = appearance_text_test_key(applied_text_a, kAlternateMorphKey) == 1;
    const std::vector<MorphSource>& morphs = alternate ? defs.alternate_morphs : defs.morphs;
    const bool morph_changed = update_morphs(morphs.data(), static_cast<int32_t>(morphs.size()), morphs_off, L);

    // One cache serves all materials of this rebuild; the sweep at the end of each material looks
    // its requests up in it.
    auto cache = std::make_unique<NameHashMap48>();
    cache->init(0);
    cache->reserve(kRebuildTextures);
    textures_left_out = 0;
    const bool use_names = appearance_text_test_key(applied_text_a, kNoNamesKey) != 1;
    constexpr int32_t kIntegers = static_cast<int32_t>(sizeof(kAppearanceContextIntegers) / sizeof(int32_t));
    const int32_t slot = context_slot < 0 ? 0 : (context_slot >= kIntegers ? kIntegers - 1 : context_slot);

    // A variant out of range fills no material, yet the closing owner calls still run and the
    // rebuild returns true.
    if (variant >= 0 && variant < static_cast<int32_t>(defs.variants.size())) {
        const std::vector<MaterialDefinition>& materials = defs.variants[static_cast<size_t>(variant)];
        for (size_t index = 0; index < materials.size(); ++index) {
            const MaterialDefinition& def = materials[index];
            MaterialParamSet* set = param_set(NameArg(def.name));
            if (!set) continue;
            // The callbacks' arguments sit at fixed places above base: +1 the context integer, +2
            // and +3 the texts, +4 the context function's result. A nil is pushed when that
            // function gives nothing, so base + 4 is valid for collect_group and
            // resolve_texture_binding too.
            const int base = lua_gettop(L);
            lua_pushinteger(L, kAppearanceContextIntegers[slot]);  // base + 1
            push_text(L, applied_text_a);                          // base + 2
            push_text(L, applied_text_b);                          // base + 3
            if (!call_ref(L, def.context_function, {base + 2, base + 3, base + 1}, 1)) lua_pushnil(L);  // base + 4
            NameHandle* names[5];
            // Each entry starts as a counted empty name, so the release loop below is right
            // whether or not the callback replaced them.
            for (NameHandle*& n : names) n = name_add_ref(StringPool::instance().empty());
            if (use_names && call_ref(L, def.names_function, {base + 2, base + 3, base + 4}, 5)) {
                if (!lua_isnil(L, -5))
                    for (int k = 0; k < 5; ++k) {
                        name_release(names[k]);
                        // The first result lies deepest: k = 0 reads -5 and k = 4 reads -1. A nil
                        // first result leaves all five names empty.
                        names[k] = name_at(L, -5 + k);
                    }
                lua_pop(L, 5);
            }
            // A hidden material skips its cloth name, parameter groups and model, but still goes
            // through the request sweep below.
            if (names[0] == g_none_name) {
                if (owner) owner->hide_material(model, def.name);
            } else {
                if (!is_empty_name(names[3])) add_cloth_name(names[3]);
                for (const ParameterGroup& group : def.groups) collect_group(L, group, set, *cache, base);
                // The owner takes the names in another order, without the cloth name: results a,
                // b, c, d, e are passed as a, c, b, e, null.
                NameHandle* const ordered[5] = {names[0], names[2], names[1], names[4], nullptr};
                if (owner)
                    owner->apply_model(model, def.name, static_cast<int32_t>(index), ordered, morph_changed,
                                       apply_flag != 0);
            }
            name_assign(set->variant_name, names[0]);
            // requests this rebuild did not ask for are dropped
            std::vector<Name> stale;
            for (int32_t r = 0; r < set->texture_requests.capacity; ++r) {
                if (!set->texture_requests.is_live(r)) continue;
                bool found = false;
                // A key that an earlier material put in the cache also keeps the request alive.
                cache->find_slot(NameArg(set->texture_requests.key_at(r)), &found);
                if (found) continue;
                AppearanceTextureJob*& job = *reinterpret_cast<AppearanceTextureJob**>(set->texture_requests.value_at(r));
                // The environment gives the job up before it is deleted, so it is not asked to
                // withdraw a freed one.
                if (job && environment) environment->withdraw_job(job);
                delete job;
                job = nullptr;
                stale.push_back(Name::share(set->texture_requests.key_at(r)));
            }
            // Erased only after the walk, so the table does not change while its slots are visited
            // by index; the shared names hold the keys until then.
            for (const Name& k : stale) set->texture_requests.erase(NameArg(k.get()));
            for (NameHandle* n : names) name_release(n);
            lua_settop(L, base);
        }
    }
    if (!use_names && owner) owner->finish_model(model, apply_flag != 0);
    rebuilding_ = nullptr;
    cache->destroy();
    // Comes after the material loop, when the new bindings have been filled in, and before the
    // owner hears that the model is built.
    if (!pending_release.empty() && owner) owner->textures_replaced(this);
    if (owner) owner->model_built(this);
    return true;
}

float CharacterAppearance::script_morph_weight(lua_State* L, int32_t function) {
    const int top = lua_gettop(L);
    push_text(L, applied_text_a);
    push_text(L, applied_text_b);
    float w = 0.0f;
    // A missing or failing callback, or a result that is no number, gives the weight 0; a numeric
    // string is converted.
    if (call_ref(L, function, {top + 1, top + 2}, 1)) w = static_cast<float>(lua_tonumber(L, -1));
    lua_settop(L, top);
    return w;
}

void CharacterAppearance::collect_group(lua_State* L, const ParameterGroup& group, MaterialParamSet* set,
                                        NameHashMap48& cache, int base) {
    // The group is reset first because the loop below only appends; without it each rebuild would
    // add to the last one's items.
    reset_group(set, NameArg(group.name));
    TextureBindingArray* textures = set->textures(NameArg(group.name));
    NameVectorArray* vectors = set->vectors(NameArg(group.name));
    NamePairArray* scalars = set->scalars(NameArg(group.name));
    for (const ParameterItem& item : group.items) {
        if (item.kind == kParameterTexture) {
            resolve_texture_binding(L, item, textures, set, cache, base);
        } else if (item.kind == kParameterVector) {
            VectorParam* v = vectors ? vectors->append() : nullptr;
            // A group without a vector array and an array that gives no further entry are treated
            // alike: the item is counted as dropped and its callback is not run.
            if (!v) {
                ++dropped_items;
                continue;
            }
            v->name = name_add_ref(item.name);
            if (call_ref(L, item.value_function, {base + 2, base + 3, base + 4}, 1)) {
                if (lua_istable(L, -1))
                    for (int k = 0; k < 4; ++k) {
                        // Lua counts from 1, and missing entries read as 0: {1, 0.5} becomes (1,
                        // 0.5, 0, 0). Each pop puts the table back at -1 for the next read.
                        lua_rawgeti(L, -1, k + 1);
                        v->value[k] = static_cast<float>(lua_tonumber(L, -1));
                        lua_pop(L, 1);
                    }
                lua_pop(L, 1);
            }
        } else if (item.kind == kParameterScalar) {
            ScalarParam* p = scalars ? scalars->append() : nullptr;
            if (!p) {
                ++dropped_items;
                continue;
            }
            p->name = name_add_ref(item.name);
            if (call_ref(L, item.value_function, {base + 2, base + 3, base + 4}, 1)) {
                p->value = static_cast<float>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
        }
    }
}

// Appends one texture binding and finds its texture by the first route that applies: a request
// when texture_source yields a non-nil value, the shared composite texture when the item has a
// composite marker, else the resource that value_function names. A binding for which no route
// gives a texture still stays in the list under its name.
void CharacterAppearance::resolve_texture_binding(lua_State* L, const ParameterItem& item, TextureBindingArray* list,
                                                  MaterialParamSet* set, NameHashMap48& cache, int base) {
    TextureBinding* b = list ? list->append() : nullptr;
    if (!b) {
        ++dropped_items;
        return;
    }
    b->name = name_add_ref(item.name);
    bool requested = false;
    NameHandle* texture_name = nullptr;
    if (item.texture_source != -1) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, item.texture_source);
        // The source may be a function or a plain value. The function is popped again because
        // call_ref fetches it from the registry itself.
        if (lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            if (call_ref(L, item.texture_source, {base + 2, base + 3, base + 4}, 1)) {
                if (!lua_isnil(L, -1)) {
                    // A non-nil result that is no string still counts as a request, with the empty
                    // name; only nil lets the later routes run.
                    requested = true;
                    texture_name = name_at(L, -1);
                }
                lua_pop(L, 1);
            }
        } else {
            requested = !lua_isnil(L, -1);
            if (requested) texture_name = name_at(L, -1);
            lua_pop(L, 1);
        }
    }
    if (requested) {
        TextureRequest rq{texture_name, item.format_selector, 0, 0, 0, false, nullptr};
        if (call_ref(L, item.size_function, {base + 2, base + 3, base + 1, base + 4}, 3)) {
            // Sizes are int32: a result past that range (or NaN) is the callback's error, as a raise
            // of its own would be (the sizes stay 0), not its low bits (2^32 + 64 was 64).
            int64_t r[3];
            bool sized = true;
            // k - 3 reads the results at -3, -2 and -1. One bad value rejects all three: 64, 64,
            // NaN leaves every size at 0.
            for (int k = 0; k < 3; ++k) sized = sized && number_in_range(lua_tonumber(L, k - 3), INT32_MIN, INT32_MAX, &r[k]);
            if (sized) {
                rq.r1 = static_cast<int32_t>(r[0]);
                rq.r2 = static_cast<int32_t>(r[1]);
                rq.r3 = static_cast<int32_t>(r[2]);
            } else {
                ++script_errors;
            }
            lua_pop(L, 3);
        }
        if (call_ref(L, item.custom_name_function, {base + 2, base + 3, base + 4}, 1)) {
            rq.custom = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
        }
        // For a request value_function supplies the custom name, and only when the flag is set; in
        // the last route below it names the texture itself.
        if (rq.custom && call_ref(L, item.value_function, {base + 2, base + 3, base + 1, base + 4}, 1)) {
            rq.custom_name = name_at(L, -1);
            lua_pop(L, 1);
        }
        request_texture(set, b, cache, rq);
        name_release(rq.custom_name);
    } else if (!is_empty_name(item.composite_marker)) {
        b->texture = composite_texture;
        // The binding holds a reference of its own to the shared texture.
        if (composite_texture) ++composite_texture->references;
    } else if (call_ref(L, item.value_function, {base + 2, base + 3, base + 1, base + 4}, 1)) {
        NameHandle* n = name_at(L, -1);
        lua_pop(L, 1);
        if (!is_empty_name(n) && owner) b->texture = owner->get_or_create_resource(n);
        name_release(n);
    }
    // Released only here because the request carries this same handle without adding a reference;
    // it is null when nothing was requested.
    name_release(texture_name);
}
