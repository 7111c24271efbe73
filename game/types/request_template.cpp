// The request template list and its script class.
#include "game/types/request_template.h"

#include <cstring>

#include "script/binding/lua_class.h"

// Leaves an empty list: the templates and padding are zeroed along with the count, so earlier
// contents are lost.
void RequestTemplateList::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // This has to follow the memset, which would otherwise wipe it back to 0.
    capacity = kCapacity;
}

LuaBoundClass g_request_template_list_class;

namespace {

void list_init(uintptr_t, void* object) { static_cast<RequestTemplateList*>(object)->init(); }
// Goes through list_init so that both ways of creating the object give the same empty list; the 0
// is ignored there.
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { list_init(0, object); }
// Reports the clamped size, not the raw field: a stored count of 12 reads as 8, and -1 as 0.
int list_count(lua_State* L) {
    lua_pushinteger(L, lua_self<RequestTemplateList>(L, g_request_template_list_class)->size());
    return 1;
}
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
const LuaClassSpec kRequestTemplateListSpec{.name = "RequestTemplateList",
                                            .bound = &g_request_template_list_class,
                                            .alignment = 16,
                                            .size_of = lua_size_of<RequestTemplateList>,
                                            .construct = list_construct,
                                            .init_default = list_init,
                                            .value_size = sizeof(RequestTemplateList),
                                            .properties = kListProperties,
                                            .size_method = true};
LUA_REGISTER_CLASS(kRequestTemplateListSpec);

}  // namespace
