#include "anim/models/model_set_script.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <algorithm>
#include <new>
#include <tuple>

#include "anim/models/model_resources.h"
#include "anim/scene_model.h"
#include "game/records/graphs/scene_services.h"
#include "render/resource_registry.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"
#include "script/binding/stack_ref.h"

extern LuaBoundClass g_job_system_class;
extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_scene_cell_grid_class;

LuaBoundClass g_clip_name_list_class;
LuaBoundClass g_instanced_model_set_class;

namespace {

ModelSetServices g_services;

// Set-up table keys and the name formats of models and textures.
constexpr const char* kKindsKey = "kinds";
constexpr const char* kKindKeys[kModelKinds] = {"base", "body", "head", "headwear", "held", "extra"};
constexpr const char* kAltModeWord = "alt";
std::string model_name(const char* s) { return std::string("models/crowd/") + s; }
std::string colour_name(const char* s) { return std::string(s) + "_c"; }
std::string normal_name(const char* s) { return std::string(s) + "_n"; }
std::string gloss_name(const char* s) { return std::string(s) + "_s"; }

// The string field of the table at `t`, or null when absent; a value of another type is a script error.
const char* opt_string(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    const char* s = nullptr;
    if (!lua_isnil(L, -1)) {
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "model set entry: '%s' must be a string", key);
        s = lua_tostring(L, -1);
    }
    lua_pop(L, 1);  // the table keeps the string alive
    return s;
}
const char* req_string(lua_State* L, int t, const char* key) {
    const char* s = opt_string(L, t, key);
    if (!s) luaL_error(L, "model set entry: '%s' must be a string", key);
    return s;
}
bool opt_int(lua_State* L, int t, const char* key, int32_t* out) {
    lua_getfield(L, t, key);
    const bool present = !lua_isnil(L, -1);
    if (present) {
        if (!lua_isnumber(L, -1)) luaL_error(L, "model set entry: '%s' must be a number", key);
        *out = lua_to_int32(L, -1, key);
    }
    lua_pop(L, 1);
    return present;
}
std::vector<int32_t> int_list(lua_State* L, int t, const char* key) {
    std::vector<int32_t> out;
    lua_getfield(L, t, key);
    if (lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        const int32_t n = LuaStackRef{L, list}.length();
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            out.push_back(lua_to_int32(L, -1, key));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return out;
}
// Element i of the array at `t` as a string ("" when absent).
std::string element(lua_State* L, int t, int i) {
    lua_rawgeti(L, t, i);
    std::string s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
}

// A variant set {colour = string, normal = string, textures = {strings}}: the count of textures.
int32_t read_variant_set(lua_State* L, int t, ModelEntryDesc& e) {
    if (!lua_istable(L, t)) return 0;
    if (const char* c = opt_string(L, t, "colour")) e.texture_names[1].push_back(colour_name(c));
    if (const char* n = opt_string(L, t, "normal")) {
        e.texture_names[2].push_back(normal_name(n));
        e.texture_names[3].push_back(gloss_name(n));
    }
    int32_t count = 0;
    lua_getfield(L, t, "textures");
    if (lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        count = LuaStackRef{L, list}.length();
        for (int32_t i = 1; i <= count; ++i) e.texture_names[0].push_back(colour_name(element(L, list, i).c_str()));
    }
    lua_pop(L, 1);
    return count;
}

void read_entry(lua_State* L, int t, int32_t kind, ModelEntryDesc& e) {
    e.name = req_string(L, t, "name");
    opt_int(L, t, "width", &e.texture_width);
    opt_int(L, t, "height", &e.texture_height);
    const char* mode = opt_string(L, t, "mode");
    e.groups = !mode ? 3 : std::strcmp(mode, kAltModeWord) == 0 ? 2 : 1;
    e.model_name = model_name(req_string(L, t, "model"));
    if (kind == 1 || kind == 2) {
        e.choices = int_list(L, t, "choices");
        lua_getfield(L, t, "flag");
        e.flag = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    if (kind == 1) {
        lua_getfield(L, t, "set_a");
        const int a = lua_gettop(L);
        e.variant_count_a = read_variant_set(L, a, e);
        if (lua_istable(L, a)) e.pairing = int_list(L, a, "pairing");
        lua_getfield(L, t, "set_b");
        e.variant_count_b = read_variant_set(L, lua_gettop(L), e);
        lua_pop(L, 2);
        return;
    }
    lua_getfield(L, t, "variants");
    const int v = lua_gettop(L);
    if (lua_istable(L, v)) {
        if (kind == 4 || kind == 5) {
            read_variant_set(L, v, e);
        } else {
            lua_for_each_pair(L, v, [&](int key, int value) {
                if (!lua_istable(L, value)) return;
                const std::string s1 = element(L, value, 1), s2 = element(L, value, 2), s3 = element(L, value, 3);
                e.texture_names[0].push_back(colour_name(s1.c_str()));
                e.texture_names[1].push_back(colour_name(s2.c_str()));
                e.texture_names[2].push_back(normal_name(s3.c_str()));
                e.texture_names[3].push_back(gloss_name(s3.c_str()));
                if (kind == 0 && lua_type(L, key) == LUA_TSTRING) e.variant_names.push_back(lua_tostring(L, key));
            });
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void set_model_set_services(const ModelSetServices& services) { g_services = services; }

ModelSetDesc read_model_set_desc(lua_State* L, int index) {
    ModelSetDesc desc;
    const int top = lua_gettop(L);
    const int setup = index > 0 ? index : top + index + 1;
    luaL_checktype(L, setup, LUA_TTABLE);
    lua_getfield(L, setup, kKindsKey);
    const int kinds = lua_gettop(L);
    if (lua_istable(L, kinds)) {
        for (int32_t k = 0; k < kModelKinds; ++k) {
            lua_getfield(L, kinds, kKindKeys[k]);
            const int list = lua_gettop(L);
            // A list is a table, or a value of its own length and elements (a userdata with
            // `__len` and `__index`), whose elements are read through its metamethods: a
            // userdata is never read as a table.
            const bool table = lua_istable(L, list);
            if (table || lua_isuserdata(L, list)) {
                const int32_t n = LuaStackRef{L, list}.length();
                ModelEntryDesc previous;
                for (int32_t i = 1; i <= n; ++i) {
                    if (table) {
                        lua_rawgeti(L, list, i);
                    } else {
                        lua_pushinteger(L, i);
                        lua_gettable(L, list);
                    }
                    if (!lua_istable(L, -1)) luaL_error(L, "model set: entry %d of '%s' must be a table", i, kKindKeys[k]);
                    ModelEntryDesc e;
                    e.texture_width = previous.texture_width;  // an absent size keeps the previous entry's
                    e.texture_height = previous.texture_height;
                    read_entry(L, lua_gettop(L), k, e);
                    lua_pop(L, 1);
                    previous = e;
                    desc.kinds[k].push_back(std::move(e));
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return desc;
}

void ClipNameList::release() {
    for (int32_t i = count - 1; i >= 0; --i) name_release_and_clear(names[i]);
    count = 0;
}

namespace {

// ---- ClipNameList ---------------------------------------------------------------------------

void push_name(lua_State* L, const NameHandle* n) {
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushliteral(L, "");
}

// The list's vocabulary: the count and the table are methods; positions are argument errors; a
// full list refuses append and insert with an error before reading their arguments; the step past
// the end gives no values. The name taken for a call is an interned reference, given back after it.
struct ClipNameListTraits {
    using View = ClipNameList;
    using Element = NameHandle*;
    static constexpr const char* kName = "ClipNameList";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "each";
    static_assert(ClipNameList::kCapacity == 24, "the refusal names the capacity");
    static constexpr const char* kRefusedMessage = "name list is full (24 names)";
    static constexpr bool kAppendRaisesWhenRefused = true;
    static constexpr bool kStepPastEndGivesNothing = true;
    static LuaBoundClass& bound() { return g_clip_name_list_class; }
    static int32_t count(const View& l) { return l.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        if (i < 1 || i > last) luaL_argerror(L, arg, "index outside the list");
        return static_cast<int32_t>(i) - 1;
    }
    static void push(lua_State* L, const View& l, int32_t i) { push_name(L, l.names[i]); }
    static Element take(lua_State* L, int arg) {
        size_t length = 0;
        const char* text = luaL_checklstring(L, arg, &length);
        return StringPool::instance().intern(text, static_cast<uint32_t>(length));
    }
    static bool full(const View& l) { return l.count >= ClipNameList::kCapacity; }
    static void insert(View& l, int32_t i, Element n) {
        std::memmove(&l.names[i + 1], &l.names[i], sizeof(NameHandle*) * static_cast<size_t>(l.count - i));
        l.names[i] = name_add_ref(n);
        l.count += 1;
    }
    static void set(View& l, int32_t i, Element n) {
        name_add_ref(n);
        name_release(l.names[i]);
        l.names[i] = n;
    }
    static void clear(View& l) { l.release(); }
    static void drop(Element n) { name_release(n); }
};
using ClipNameScriptList = ScriptRecordArray<ClipNameListTraits>;

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<ClipNameList*>(object)->init(); }
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<ClipNameList*>(object)->release(); }

const LuaClassSpec kClipNameListSpec{.name = "ClipNameList",
                                     .bound = &g_clip_name_list_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<ClipNameList>,
                                     .construct = construct_list,
                                     .destruct = destruct_list,
                                     .methods = ClipNameScriptList::kMethodsWithCountAndTable,
                                     .size_method = true};
LUA_REGISTER_CLASS(kClipNameListSpec);

// ---- InstancedModelSet ----------------------------------------------------------------------

constexpr float kScaledValueFactor = 0.01f;


std::vector<std::string> names_of(const ClipNameList* l) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l->count; ++i) out.emplace_back(l->names[i] ? l->names[i]->c_str() : "");
    return out;
}

// Hands the set the data files it is still waiting for.
void offer_files(InstancedModelSet* set, const std::string& instance_path) {
    if (!g_services.find_file) return;
    if (const auto* a = g_services.find_file(g_services.file_context, kModelAnimationFile))
        set->set_animation_file(a->data(), static_cast<int64_t>(a->size()), true);
    if (!set->no_instance_file)
        if (const auto* f = g_services.find_file(g_services.file_context, instance_path.c_str()))
            set->set_instance_file(f->data(), static_cast<int64_t>(f->size()), true);
}

// The script value is a scene model over its set (the setup workspace shows its placements through
// one: a rebuild places the blob's instances, the visible byte shows or hides the set) and holds the
// path of its instance file and, when the script gave a resource registry, the model and texture
// source made over it. Every script value lives in the list of live sets the engine's frame drives.
// The set's instances as the cell grid a setup scene bakes its geometry into: a rebuild places
// the set's instances from the blob's records (the set's part cell grids are filled from them).
// A set still loading has no parts to place into: the rebuild is counted and leaves it alone.
struct ModelSetCellGrid final : SceneCellGrid {
    InstancedModelSet* set = nullptr;
    int32_t rebuilds = 0;
    void rebuild(const uint8_t* blob, uint32_t size) override {
        ++rebuilds;
        if (set && set->loaded && blob) set->rebuild(blob, size, false);
    }
};

struct ScriptModelSet final : SceneModel {
    InstancedModelSet* set = nullptr;
    std::string* instance_path = nullptr;
    RegistryModelSetResources* resources = nullptr;
    ModelSetCellGrid* grid = nullptr;

    void rebuild(const uint8_t* blob, int32_t size, int32_t) override {
        if (set) set->rebuild(blob, size, false);
    }
    // Loading goes on while the set is pending; a loaded set's frame is the engine's.
    void step(int32_t) override {
        if (set && !set->loaded && visible) set->finish_loading();
    }
};
std::vector<ScriptModelSet*> g_live_sets;

// An engine object argument of the class, or null for nil (another value is a script type error).
void* optional_object(lua_State* L, int arg, LuaBoundClass& c) {
    return lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &c.descriptor, arg, nullptr);
}

// (device, resource registry, texture registry, job system, view, name, set-up table, quality,
// variants): nil engine objects fall back to the host's services; the texture registry defaults
// to the resource registry. The view gives no per-frame block yet and is not read.
void construct_set(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Arguments are checked before anything is built.
    const auto engine_objects = [&] {
        return std::tuple{static_cast<RenderDevice*>(optional_object(L, first, g_render_device_class)),
                          static_cast<ResourceRegistry*>(optional_object(L, first + 1, g_resource_registry_class)),
                          static_cast<ResourceRegistry*>(optional_object(L, first + 2, g_resource_registry_class)),
                          static_cast<JobSystem*>(optional_object(L, first + 3, g_job_system_class))};
    };
    engine_objects();
    size_t length = 0;
    const char* name = luaL_checklstring(L, first + 5, &length);
    luaL_checktype(L, first + 6, LUA_TTABLE);
    const int32_t quality = lua_opt_int32(L, first + 7, 3);
    const bool variants = lua_toboolean(L, first + 8) != 0;
    ModelSetDesc desc = read_model_set_desc(L, first + 6);
    // The set-up table's metamethods ran script code: the engine objects are taken after it.
    const auto [device, registry, textures, jobs] = engine_objects();
    if (model_set_batch_count(desc) > kBatchLimit)
        luaL_error(L, "InstancedModelSet: the set-up names more than %d texture sizes (a set draws its parts in at "
                   "most %d texture batches)", kBatchLimit, kBatchLimit);
    InstancedModelSetConfig c;
    auto* s = new (object) ScriptModelSet();
    s->resources = registry ? new RegistryModelSetResources(registry, textures ? textures : registry) : nullptr;
    c.resources = s->resources ? s->resources : g_services.resources;
    c.jobs = jobs ? jobs : g_services.jobs;
    c.device = device ? device : g_services.device;
    c.files = registry ? registry->files() : g_services.files;
    c.name.assign(name, length);
    c.quality = quality;
    c.variants_enabled = variants;
    c.no_instance_file = strcasecmp(c.name.c_str(), kModelNoFileName) == 0;
    s->instance_path = new std::string(InstancedModelSet::instance_file_path(c.name));
    s->set = new InstancedModelSet(c, desc);
    s->grid = new ModelSetCellGrid();
    s->grid->set = s->set;
    if (!c.files) offer_files(s->set, *s->instance_path);
    g_live_sets.push_back(s);
}
void destruct_set(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<ScriptModelSet*>(object);
    if (std::find(g_live_sets.begin(), g_live_sets.end(), s) == g_live_sets.end()) return;  // never made
    g_live_sets.erase(std::remove(g_live_sets.begin(), g_live_sets.end(), s), g_live_sets.end());
    delete s->grid;
    delete s->set;  // waits for its frame's jobs, then gives its models and textures back
    delete s->resources;
    delete s->instance_path;
    s->~ScriptModelSet();
}
ScriptModelSet* script_set(lua_State* L) { return lua_self<ScriptModelSet>(L, g_instanced_model_set_class); }
InstancedModelSet* model_set(lua_State* L) { return script_set(L)->set; }
// The set for a call that writes what its frame's jobs read (the level, the tint, the hidden
// flags, the script value): the jobs the animation step handed over run through the script step
// until the scene frame draws the set, so the call waits for them first, as assign_clips does.
InstancedModelSet* settled_model_set(lua_State* L) {
    InstancedModelSet* s = model_set(L);
    s->wait_frame_jobs();
    return s;
}

int set_scaled_value(lua_State* L) {
    InstancedModelSet* s = model_set(L);
    s->scaled_value = static_cast<float>(luaL_checknumber(L, 2)) * s->scale * kScaledValueFactor;
    return 0;
}
int set_finish_loading(lua_State* L) {
    ScriptModelSet* s = script_set(L);
    if (!s->set->loaded && !s->resources && !g_services.files) offer_files(s->set, *s->instance_path);
    lua_pushboolean(L, s->set->finish_loading());
    return 1;
}
int set_release_gpu(lua_State* L) {
    model_set(L)->release_gpu();
    return 0;
}
int set_assign_clips(lua_State* L) {
    InstancedModelSet* s = model_set(L);
    const auto* a = static_cast<const ClipNameList*>(LuaBinding::to_native(L, &g_clip_name_list_class.descriptor, 2, nullptr));
    const auto* b = static_cast<const ClipNameList*>(LuaBinding::to_native(L, &g_clip_name_list_class.descriptor, 3, nullptr));
    s->assign_clips(names_of(a), names_of(b), lua_toboolean(L, 4) != 0);
    return 0;
}
int set_level_capped(lua_State* L) {
    settled_model_set(L)->set_level_capped(lua_check_int32(L, 2), lua_check_int32(L, 3));
    return 0;
}
int set_level(lua_State* L) {
    settled_model_set(L)->set_level(lua_check_int32(L, 2));
    return 0;
}
int get_level(lua_State* L) {
    lua_pushinteger(L, model_set(L)->level);
    return 1;
}
int add_tint(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i > 3) luaL_argerror(L, 2, "tint component must be 0 to 3");
    const auto amount = static_cast<float>(luaL_checknumber(L, 3));
    settled_model_set(L)->tint[i] += amount;
    return 0;
}
int toggle_visible(lua_State* L) {
    InstancedModelSet* s = model_set(L);
    s->visible = !s->visible;
    return 0;
}
int get_scale(lua_State* L) {
    lua_pushnumber(L, model_set(L)->scale);
    return 1;
}
int put_scale(lua_State* L) {
    model_set(L)->scale = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int set_kind1_hidden(lua_State* L) {
    settled_model_set(L)->set_kind1_hidden(lua_toboolean(L, 2) != 0);
    return 0;
}
int set_script_value(lua_State* L) {
    settled_model_set(L)->script_value = lua_check_int32(L, 2);
    return 0;
}
int get_visible(lua_State* L) {
    lua_pushboolean(L, model_set(L)->visible);
    return 1;
}
int get_tint(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i > 3) luaL_argerror(L, 2, "tint component must be 0 to 3");
    lua_pushnumber(L, model_set(L)->tint[i]);
    return 1;
}

const LuaMethod kSetMethods[] = {{"set_scaled_value", set_scaled_value}, {"finish_loading", set_finish_loading},
                                 {"release_gpu", set_release_gpu},       {"assign_clips", set_assign_clips},
                                 {"set_level_capped", set_level_capped}, {"set_level", set_level},
                                 {"get_level", get_level},               {"add_tint", add_tint},
                                 {"toggle_visible", toggle_visible},     {"set_kind1_hidden", set_kind1_hidden},
                                 {"set_script_value", set_script_value}, {"is_visible", get_visible},
                                 {"get_tint", get_tint}};
// cell_grid: the set as a setup scene's cell grid (the grid keeps the set alive).
int get_cell_grid(lua_State* L) {
    return LuaBinding::push_view(L, g_scene_cell_grid_class, static_cast<SceneCellGrid*>(script_set(L)->grid));
}
int get_grid_rebuilds(lua_State* L) {
    lua_pushinteger(L, script_set(L)->grid->rebuilds);
    return 1;
}
const LuaProperty kSetProperties[] = {{"scale", get_scale, put_scale},
                                      {"cell_grid", get_cell_grid, nullptr},
                                      {"cell_grid_rebuilds", get_grid_rebuilds, nullptr}};
LuaBoundClass* const kSetPrerequisites[] = {&g_clip_name_list_class, &g_render_device_class, &g_resource_registry_class,
                                            &g_job_system_class, &g_scene_cell_grid_class};

const LuaClassSpec kInstancedModelSetSpec{.name = "InstancedModelSet",
                                          .bound = &g_instanced_model_set_class,
                                          .base = &g_scene_model_class,
                                          .storage = kLuaStorageObject,
                                          .alignment = 16,
                                          .size_of = lua_size_of<ScriptModelSet>,
                                          .construct = construct_set,
                                          .ctor_arg_count = 9,
                                          .destruct = destruct_set,
                                          .methods = kSetMethods,
                                          .properties = kSetProperties,
                                          .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kInstancedModelSetSpec);

}  // namespace

void for_each_live_model_set(void (*visit)(InstancedModelSet* set, bool shown, void* user), void* user) {
    for (ScriptModelSet* s : g_live_sets)
        if (s->set) visit(s->set, s->visible != 0, user);
}
int32_t live_model_set_count() { return static_cast<int32_t>(g_live_sets.size()); }
InstancedModelSet* model_set_arg(lua_State* L, int arg) {
    return static_cast<ScriptModelSet*>(LuaBinding::to_native(L, &g_instanced_model_set_class.descriptor, arg, nullptr))->set;
}
