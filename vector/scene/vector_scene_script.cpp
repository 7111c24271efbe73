// The script classes of the vector scene and of the entries of its graphic listing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/random.h"
#include "platform/render/named_texture_desc.h"
#include "platform/services/service_registry.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "vector/graphics/graphics_script.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

LuaBoundClass g_vector_scene_class;
LuaBoundClass g_graphic_list_entry_class;

extern LuaBoundClass g_vector_document_class;
extern LuaBoundClass g_vector_renderer_class;
extern LuaBoundClass g_texture_resource_class;

// One entry of a graphic listing: the id and a reference to its name.
struct GraphicListEntry {
    // Unsigned, although items hold signed ids, so an id with the top bit set sorts after the
    // others instead of before them.
    uint32_t id = 0;
    // One counted reference owned by this entry, or null for no name.
    NameHandle* name = nullptr;

    GraphicListEntry() = default;
    ~GraphicListEntry() { name_release_and_clear(name); }
    // A copy takes its own reference, so each entry releases exactly one. The listing depends on
    // this when its vector grows, when it is sorted and when entries are copied into script
    // objects.
    GraphicListEntry(const GraphicListEntry& o) : id(o.id), name(o.name ? name_add_ref(o.name) : nullptr) {}
    GraphicListEntry& operator=(const GraphicListEntry& o) {
        // Assigning an entry to itself leaves the name and its reference untouched.
        if (this != &o) {
            id = o.id;
            name_assign(name, o.name);
        }
        return *this;
    }
};

// Same interned name: the smaller id first; otherwise the names' bytes compared unsigned.
bool graphic_list_entry_less(const GraphicListEntry& a, const GraphicListEntry& b) {
    // Comparing handles is enough to spot equal names here, because the listing interns each name
    // in one pool. Two graphics named "tree" with ids 1030 and 12 come out as 12, then 1030.
    if (a.name == b.name) return a.id < b.id;
    const char* x = a.name ? a.name->c_str() : "";
    const char* y = b.name ? b.name->c_str() : "";
    // A null name compares as an empty one. The order is by byte, not alphabetical across cases:
    // "Zebra" comes before "apple", since Z is 90 and a is 97.
    return std::strcmp(x, y) < 0;
}

namespace {

VectorScene* scene_self(lua_State* L) { return lua_self<VectorScene>(L, g_vector_scene_class); }
// An id of 32 bits, signed or not; past 32 bits the argument error.
int32_t id_arg(lua_State* L, int arg) { return lua_check_bits32(L, arg); }
ServiceRegistry* registry_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}

int scene_load_builtin_file(lua_State* L) {
    VectorScene* s = scene_self(L);
    s->load_builtin_file(registry_arg(L, 2));
    return 0;
}
int scene_object_by_id(lua_State* L) {
    VectorScene* s = scene_self(L);
    return push_graphic_item(L, s->object_by_id(id_arg(L, 2)));
}
int scene_template_item(lua_State* L) {
    VectorScene* s = scene_self(L);
    // The index counts from 0, unlike a Lua array; template_item turns one outside the templates
    // into null.
    return push_graphic_item(L, s->template_item(lua_check_int32(L, 2)));
}
int scene_random_id(lua_State* L) {
    VectorScene* s = scene_self(L);
    // The script passes its own generator object, and random_id changes that object's state
    // through the reference. Repeated calls with one generator therefore continue a single
    // sequence.
    auto* g = lua_out_native<Lcg31>(L, g_lcg31_class, 2);
    lua_pushinteger(L, s->random_id(g->state));
    return 1;
}
int scene_reset_item_data(lua_State* L) {
    VectorScene* s = scene_self(L);
    // The result is not handed on, so a script sees no difference between a reset item and an
    // unknown id.
    s->reset_item_data(id_arg(L, 2));
    return 0;
}
int scene_document(lua_State* L) {
    VectorScene* s = scene_self(L);
    VectorDocument* d = s->document(registry_arg(L, 2));
    // Null means the document could not be allocated; the script gets nil and may ask again.
    // Otherwise the scene remains the owner and deletes the document in destroy.
    if (!d) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_vector_document_class.descriptor, d);
}
int scene_set_use_store_b(lua_State* L) {
    // Lua truth decides: nil and false choose store_a, while any other value, the number 0
    // included, chooses store_b.
    scene_self(L)->set_use_store_b(lua_toboolean(L, 2) ? 1 : 0);
    return 0;
}
int scene_use_store_b(lua_State* L) {
    lua_pushboolean(L, scene_self(L)->use_store_b != 0);
    return 1;
}
int scene_reset_store_b(lua_State* L) {
    // Acts on store_b whether or not it is the active store.
    scene_self(L)->store_b.reset();
    return 0;
}
int scene_find_id_by_name(lua_State* L) {
    VectorScene* s = scene_self(L);
    // Nil stands for not found. An id of 0 cannot come back as a result, because find_id_by_name
    // reports such a match as not found.
    const VectorScene::NameLookup r = s->find_id_by_name(luaL_checkstring(L, 2));
    if (!r.found) lua_pushnil(L);
    else lua_pushinteger(L, r.id);
    return 1;
}
int scene_is_builtin_id(lua_State* L) {
    // Reads the id from argument 1, as no scene is involved. Scripts call it with a dot; with a
    // colon the scene itself would land in the id's place.
    lua_pushboolean(L, graphic_id_is_builtin(static_cast<uint32_t>(id_arg(L, 1))));
    return 1;
}

int push_list_entry(lua_State* L, const GraphicListEntry& e) {
    // The instance starts as raw storage, and the copy constructor below fills it. The script
    // object then has its own name reference and outlives the vector it was copied from.
    void* p = LuaBinding::new_instance(L, &g_graphic_list_entry_class.descriptor,
                                       static_cast<int32_t>(sizeof(GraphicListEntry)), 0);
    new (p) GraphicListEntry(e);
    return 1;
}

// Gathers built-ins and user graphics into one vector, sorts it by name and then id, and returns
// it as an array of entry objects. The entries are copies, so later changes to the scene do not
// show in a list already returned.
int scene_list_graphics(lua_State* L) {
    VectorScene* s = scene_self(L);
    std::vector<GraphicListEntry> entries;
    auto add = [&](const GraphicItem& it) {
        GraphicListEntry e;
        e.id = static_cast<uint32_t>(it.id);
        // The length is capped at 63 bytes, so reading stops there even when no terminator has
        // been found.
        e.name = StringPool::instance().intern(it.name, static_cast<uint32_t>(strnlen(it.name, 63)));
        // The vector's copy adds a reference of its own; the local entry gives back the one it got
        // from intern when it goes out of scope.
        entries.push_back(e);
    };
    for (int32_t i = 0; i < GraphicTable::kSlots; ++i)
        if (((s->table.present[i >> 5] >> (i & 31)) & 1u) && s->table.slots[i].id != 0) add(s->table.slots[i]);
    const GraphicStore& st = s->active_store();
    // Store items whose id is outside the user range are left out, just as table slots with id 0
    // are above.
    for (int32_t i = 0; i < st.count; ++i)
        if (graphic_id_is_user(static_cast<uint32_t>(st.item(i).id))) add(st.item(i));
    std::sort(entries.begin(), entries.end(), graphic_list_entry_less);
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        push_list_entry(L, entries[i]);
        // lua_rawseti pops the entry it stores, leaving the list on top for the next round. Lua
        // arrays start at 1, hence i + 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// render_templates(registry, kind, targets, renderer): the templates of the kind (all for 6 and
// up) drawn into 128 x 128 targets; a table of {id, id, id, target} per template, and every
// target appended to the given table.
int scene_render_templates(lua_State* L) {
    VectorScene* s = scene_self(L);
    ServiceRegistry* registry = registry_arg(L, 2);
    // The default, also used when the argument is nil or missing, selects all templates.
    int32_t kind = 6;
    if (lua_type(L, 3) == LUA_TNUMBER) {
        // Any integer: 2^32 is a kind of 6 and up too (all templates), not kind 0.
        kind = lua_check_int32_saturated(L, 3);
    } else if (!lua_isnoneornil(L, 3)) {
        const void* v = LuaBinding::to_native(L, &g_graphic_template_kind_enum.descriptor, 3, nullptr);
        // Copies the enum's value out of its script storage as four bytes, the size of kind.
        std::memcpy(&kind, v, 4);
    }
    luaL_checktype(L, 4, LUA_TTABLE);
    auto* renderer =
        static_cast<VectorRenderer*>(LuaBinding::to_native(L, &g_vector_renderer_class.descriptor, 5, nullptr));
    lua_newtable(L);
    // An absolute index, because the stack grows and shrinks inside the loop and a relative one
    // would drift.
    const int result = lua_gettop(L);
    // The result table already exists, so without a registry or a render device the script gets an
    // empty table rather than an error.
    if (!registry || !registry->get<RenderDevice>(kVectorRenderDeviceName)) return 1;
    int32_t position = 0;
    for (int32_t t = 0; t < s->table.template_count(); ++t) {
        GraphicItem& it = s->table.template_at(t);
        // Kind 2 keeps only templates that have category 2; from 6 up the filter is skipped.
        if (kind < 6 && !it.has_category(kind)) continue;
        char name[261];
        // The number counts targets made, not templates. If kind 2 matches templates 0 and 4,
        // their names end in "2 0" and "2 1". A later call with the same kind starts again from 0
        // and forms the same names.
        std::snprintf(name, sizeof name, "vector template %d %d", kind, position);
        NamedTextureDesc desc{NameArg(name)};
        desc.width = desc.height = 128;
        desc.format = kTextureFormatColour;
        TextureResource* target = renderer->named_target(&it, it.data, nullptr, 0.0f, desc, true);
        // The renderer gives null when its target table is full or the texture cannot be made.
        // That template is left out, and the next one reuses its position.
        if (!target) continue;
        lua_createtable(L, 4, 0);
        // Fills places 1 to 3 with the same id; place 4 takes the target below. After each push
        // the entry table sits at -2.
        for (int k = 1; k <= 3; ++k) {
            lua_pushinteger(L, it.id);
            lua_rawseti(L, -2, k);
        }
        push_texture_resource(L, g_texture_resource_class, target);
        lua_rawseti(L, -2, 4);
        // Appends at the current length plus one, which also pops the entry table.
        lua_rawseti(L, result, static_cast<int>(lua_objlen(L, result) + 1));
        // Pushed a second time because storing it in the entry popped the first value. Targets go
        // after whatever the caller's table already held.
        push_texture_resource(L, g_texture_resource_class, target);
        lua_rawseti(L, 4, static_cast<int>(lua_objlen(L, 4) + 1));
        ++position;
    }
    return 1;
}

// `field` is the address of the member inside the scene, so the store is reached in place. The
// table pusher below works the same way.
int push_store_member(lua_State* L, const void* field) {
    return push_graphic_store(L, static_cast<const GraphicStore*>(field));
}
int push_table_member(lua_State* L, const void* field) {
    return push_graphic_table(L, static_cast<const GraphicTable*>(field));
}
int push_flag_member(lua_State* L, const void* field) {
    lua_pushboolean(L, *static_cast<const uint8_t*>(field) != 0);
    return 1;
}

// Both stores share one pusher, so the byte offset alone decides which of them a name reads.
void scene_add_store_member(LuaClassBuilder& b, const char* name, int32_t offset) {
    b.add_member(name, offset, nullptr, push_store_member);
}

void scene_members(LuaClassBuilder& b) {
    // Published as store_b_active, since use_store_b is already the name of a method.
    b.add_member("store_b_active", &VectorScene::use_store_b, nullptr, push_flag_member);
    scene_add_store_member(b, "store_b", static_cast<int32_t>(offsetof(VectorScene, store_b)));
    scene_add_store_member(b, "store_a", static_cast<int32_t>(offsetof(VectorScene, store_a)));
    b.add_member("table", &VectorScene::table, nullptr, push_table_member);
}

constexpr LuaMethod kSceneMethods[] = {{"load_builtin_file", scene_load_builtin_file},
                                       {"object_by_id", scene_object_by_id},
                                       {"template_item", scene_template_item},
                                       {"random_id", scene_random_id},
                                       {"reset_item_data", scene_reset_item_data},
                                       {"document", scene_document},
                                       {"set_use_store_b", scene_set_use_store_b},
                                       {"use_store_b", scene_use_store_b},
                                       {"reset_store_b", scene_reset_store_b},
                                       {"find_id_by_name", scene_find_id_by_name},
                                       {"is_builtin_id", scene_is_builtin_id},
                                       {"list_graphics", scene_list_graphics},
                                       {"render_templates", scene_render_templates}};

// The bound classes that the methods and members above take, return or expose.
LuaBoundClass* const kScenePrerequisites[] = {&g_graphic_item_class,     &g_graphic_store_class,
                                              &g_graphic_table_class,    &g_vector_document_class,
                                              &g_graphic_list_entry_class, &g_vector_id_map_class,
                                              &g_vector_renderer_class,  &g_service_registry_class};

// Scripts create a scene without arguments. Its destructor calls destroy, so the document, table
// and both stores go with the script object.
const LuaClassSpec kVectorSceneSpec{.name = "VectorScene",
                                    .bound = &g_vector_scene_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<VectorScene>,
                                    .construct = lua_construct_default<VectorScene>,
                                    .destruct = lua_destruct<VectorScene>,
                                    .methods = kSceneMethods,
                                    .members = scene_members,
                                    .prerequisites = kScenePrerequisites};
LUA_REGISTER_CLASS(kVectorSceneSpec);

int push_entry_id(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const uint32_t*>(field));
    return 1;
}
int push_entry_name(lua_State* L, const void* field) {
    // The member is itself a pointer, so `field` points to a pointer and needs one more
    // dereference than the id does.
    const NameHandle* n = *static_cast<NameHandle* const*>(field);
    if (!n) lua_pushliteral(L, "");
    else lua_pushlstring(L, n->c_str(), n->length());
    return 1;
}
void entry_members(LuaClassBuilder& b) {
    b.add_member("id", &GraphicListEntry::id, nullptr, push_entry_id)
        .add_member("name", &GraphicListEntry::name, nullptr, push_entry_name);
}
// An entry made directly by a script starts with id 0 and no name. The destructor has to run for
// each object, since it gives back the name's reference.
const LuaClassSpec kGraphicListEntrySpec{.name = "GraphicListEntry",
                                         .bound = &g_graphic_list_entry_class,
                                         .storage = kLuaStorageObject,
                                         .alignment = 8,
                                         .size_of = lua_size_of<GraphicListEntry>,
                                         .construct = lua_construct_default<GraphicListEntry>,
                                         .destruct = lua_destruct<GraphicListEntry>,
                                         .members = entry_members};
LUA_REGISTER_CLASS(kGraphicListEntrySpec);

}  // namespace
