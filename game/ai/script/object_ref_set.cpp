// The object reference set's script class: one getter and one setter per reference, each
// converting through the referenced class. The set keeps each script value it stores, and its
// getters hand that same value back (never a copy, and never a push that moves the object's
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

// The key under which the set keeps the script value stored in reference I.
constexpr int32_t ref_key(int I) { return LuaBinding::kOwnKeys - I; }

template <int I, LuaBoundClass& C>
int get_ref(lua_State* L) {
    void* object = nullptr;
    if (!self(L)->get(I, &object)) {
        lua_pushnil(L);
        return 1;
    }
    // The value the script stored; an object stored natively, a reference to it (which keeps
    // the set alive).
    if (LuaBinding::push_kept_reference(L, ref_key(I), &C.descriptor, object)) return 1;
    return LuaBinding::push_object(L, &C.descriptor, object);
}
template <int I, LuaBoundClass& C>
int set_ref(lua_State* L) {
    ObjectRefSet* s = self(L);
    if (lua_isnoneornil(L, 2)) {
        s->set(I, nullptr, false);
        LuaBinding::keep_with_owner(L, 1, ref_key(I), 2);
        return 0;
    }
    // A value of another class raises the class's type error before anything is stored.
    void* object = C.descriptor.to_native(L, &C.descriptor, 2, nullptr);
    s->set(I, object, object != nullptr);
    LuaBinding::keep_with_owner(L, 1, ref_key(I), 2);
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
