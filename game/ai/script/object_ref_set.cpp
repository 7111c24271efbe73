// The object reference set's script class: one getter and one setter per reference, each
// converting through the referenced class. The set (or what holds its bytes) keeps each script
// value it stores, and its getters hand that same value back (never a copy, and never a push that moves the object's
// contents, as a byte buffer's does).
#include "game/ai/script/object_ref_set.h"

#include "game/ai/script/entry_name_library.h"
#include "game/ai/script/resource_group.h"
#include "game/ai/script/resource_text.h"
#include "game/ai/script/sample_window.h"
#include "platform/files/file_location.h"
#include "records/byte_buffer_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "platform/services/service_environment.h"

LuaBoundClass g_object_ref_set_class;
extern LuaBoundClass g_draw_buffer_class;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_innings_class;
extern LuaBoundClass g_match_record_class;

namespace {

ObjectRefSet* self(lua_State* L) { return lua_self<ObjectRefSet>(L, g_object_ref_set_class); }

// A reference's stored value is kept under the reference's field (keep_argument): by the set's
// own value, or for a set that lies in another value's memory (a table's element, a record's field)
// by the value that holds those bytes, so that every view of the set finds it.
template <int I, LuaBoundClass& C>
int get_ref(lua_State* L) {
    ObjectRefSet* s = self(L);
    void* object = nullptr;
    if (!s->get(I, &object)) {
        lua_pushnil(L);
        return 1;
    }
    // The value the script stored, itself. A pointer no kept value reaches (bytes copied in from
    // elsewhere, whose value may since have been collected) is never pushed.
    if (LuaBinding::push_kept_member(L, &s->objects[I], &C.descriptor, object)) return 1;
    return luaL_error(L, "ObjectRefSet: its %s has been destroyed", C.descriptor.registered_name);
}
template <int I, LuaBoundClass& C>
int set_ref(lua_State* L) {
    ObjectRefSet* s = self(L);
    if (lua_isnoneornil(L, 2)) {
        s->set(I, nullptr, false);
        LuaBinding::keep_argument(L, 2, &s->objects[I]);
        return 0;
    }
    // A value of another class raises the class's type error before anything is stored.
    void* object = C.descriptor.to_native(L, &C.descriptor, 2, nullptr);
    s->set(I, object, object != nullptr);
    LuaBinding::keep_argument(L, 2, &s->objects[I]);
    return 0;
}
#define OBJECT_REF_PROPERTY(index, name, bound) {name, get_ref<index, bound>, set_ref<index, bound>}
const LuaProperty kProperties[] = {
    OBJECT_REF_PROPERTY(0, "sample_window", g_ai_sample_window_class),
    OBJECT_REF_PROPERTY(1, "draw_buffer", g_draw_buffer_class),
    OBJECT_REF_PROPERTY(2, "resource_text", g_resource_text_class),
    OBJECT_REF_PROPERTY(3, "scene", g_vector_scene_class),
    OBJECT_REF_PROPERTY(4, "innings", g_innings_class),
    OBJECT_REF_PROPERTY(5, "buffer", g_byte_buffer_class),
    OBJECT_REF_PROPERTY(6, "resource_group", g_resource_group5_class),
    OBJECT_REF_PROPERTY(7, "collection", g_entry_collection_class),
    OBJECT_REF_PROPERTY(8, "record", g_match_record_class),
};
#undef OBJECT_REF_PROPERTY
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == ObjectRefSet::kRefs);

void zero_refs(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<ObjectRefSet*>(object) = {}; }
LuaBoundClass* const kPrerequisites[] = {&g_ai_sample_window_class, &g_draw_buffer_class,   &g_resource_text_class,
                                         &g_vector_scene_class,     &g_innings_class,       &g_byte_buffer_class,
                                         &g_resource_group5_class,  &g_entry_collection_class, &g_match_record_class};
const LuaClassSpec kObjectRefSetClass{.name = "ObjectRefSet",
                                      .bound = &g_object_ref_set_class,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ObjectRefSet>,
                                      .construct = zero_refs,
                                      .properties = kProperties,
                                      .prerequisites = kPrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kObjectRefSetClass);

}  // namespace
