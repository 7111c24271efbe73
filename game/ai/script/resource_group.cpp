// The resource group of five, the fixed five-element array binding and their script classes.
#include "game/ai/script/resource_group.h"

#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"
#include "script/binding/name_handle.h"
#include "platform/services/service_environment.h"

// Loads five named resources into fixed slots, reports when all of them are ready and gives them
// back to their service, with script classes for a single resource, the array and the group. Slots
// 0 to 3 hold the numbered variants and slot 4 the extra one; scripts see them as 1 to 5. Loading
// turns each path into a pooled name, asks the environment's service for the resource and stores
// the result, which may be null. References taken by a load go back when a later load replaces
// them or release() is called.
LuaBoundClass g_counted_resource_class;
LuaBoundClass g_resource_array5_class;
LuaBoundClass g_resource_group5_class;

namespace {
// The name reference is needed only for the lookup and is dropped on both paths, with or without a
// service. Empty text takes a reference to the shared empty name, so the release below is balanced
// there too.
CountedResource* acquire_named(CountedResourceService* service, const PathString& text) {
    NameHandle* name = text.length > 0 ? StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length))
                                       : name_add_ref(g_empty_name);
    CountedResource* resource = service ? service->acquire(name) : nullptr;
    name_release(name);
    return resource;
}
void release_one(CountedResource*& slot) {
    if (!slot) return;
    CountedResource* resource = slot;
    // Emptied before the service is called, so a repeated release finds null and cannot give the
    // same reference back twice.
    slot = nullptr;
    if (resource->service) resource->service->release(resource);
}
}  // namespace

// Indices count from 1: i = 5 writes items[4], while 0 and 6 are refused. The element being
// replaced is overwritten without a release.
bool ptr_array_set(ResourceArray5& array, int32_t i, CountedResource* resource) {
    if (i < 1 || i > ResourceArray5::kCount) return false;
    array.items[i - 1] = resource;
    return true;
}

void ResourceGroup5::load(const ServiceEnvironment* environment) {
    // With no environment or no such service this is null, every acquire then gives null, and the
    // load ends with all five slots empty and the old references given back.
    auto* service = environment ? static_cast<CountedResourceService*>(environment->find(NameArg(kServiceName))) : nullptr;
    PathString text;
    for (int32_t n = 1; n <= 4; ++n) {
        // The one path buffer is reset for each name. With n = 2 it becomes
        // models/crowd/variant_2.mdl, whose resource lands in items[1].
        text.init();
        text.format("%s%d%s", kBaseText, n, kSuffixText);
        // The new reference is taken before the old one is returned, so on a reload a resource
        // that stays in its slot is held throughout.
        CountedResource* resource = acquire_named(service, text);
        release_one(items.items[n - 1]);  // a held reference is given back, never dropped
        items.items[n - 1] = resource;
    }
    text.init();
    text.format("%s", kExtraText);
    CountedResource* extra = acquire_named(service, text);
    release_one(items.items[4]);
    items.items[4] = extra;
}

// An empty slot counts as not ready, so a group that was never loaded, or whose load found no
// service, answers false.
bool ResourceGroup5::all_ready() const {
    for (CountedResource* resource : items.items)
        if (!resource || !resource->is_ready()) return false;
    return true;
}

void ResourceGroup5::release() {
    for (int32_t i = ResourceArray5::kCount - 1; i >= 0; --i) release_one(items.items[i]);
}

namespace {

// Shared by the array's elements and the group's extra().
int push_resource(lua_State* L, CountedResource* resource) {
    return g_counted_resource_class.descriptor.push(L, &g_counted_resource_class.descriptor, resource);
}
// ResourceArray5: get outside 1 to 5 gives nil; set outside stores nothing (the resource is still
// read and checked). The array holds no reference: a replaced resource is not given back.
struct ResourceArrayTraits {
    using View = ResourceArray5;
    using Element = CountedResource*;
    static constexpr const char* kName = "ResourceArray5";
    static constexpr const char* kTableKey = "all";
    static constexpr bool kGetOutsideGivesNil = true;
    static constexpr bool kSetOutsideIgnored = true;
    static LuaBoundClass& bound() { return g_resource_array5_class; }
    static int32_t count(const View&) { return ResourceArray5::kCount; }
    static void push(lua_State* L, const View& a, int32_t i) { push_resource(L, a.items[i]); }
    // Nil becomes a null element, which lets scripts clear a slot.
    static Element take(lua_State* L, int arg) {
        return static_cast<CountedResource*>(
            lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_counted_resource_class.descriptor, arg, nullptr));
    }
    // The index here counts from 0, as in push, but ptr_array_set counts from 1: i = 4 is passed
    // as 5 and lands in items[4].
    static void set(View& a, int32_t i, Element resource) { ptr_array_set(a, i + 1, resource); }
};
using ResourceScriptArray = ScriptRecordArray<ResourceArrayTraits>;
// Constructs both the array and the group, since a group is exactly one array of 40 bytes. The
// nulls matter: load() and release() read each slot before writing it, and leftover bytes would be
// taken for a held resource.
void zero_five(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<ResourceArray5*>(object) = {}; }

// ResourceGroup5.
ResourceGroup5* group_self(lua_State* L) { return lua_self<ResourceGroup5>(L, g_resource_group5_class); }
int group_load(lua_State* L) {
    ResourceGroup5* g = group_self(L);
    g->load(static_cast<ServiceEnvironment*>(
        LuaBinding::to_native(L, &g_service_environment_class.descriptor, 2, nullptr)));
    return 0;
}
int group_all_ready(lua_State* L) {
    lua_pushboolean(L, group_self(L)->all_ready());
    return 1;
}
int group_release(lua_State* L) {
    group_self(L)->release();
    return 0;
}
// The same element that scripts reach as number 5 of the items array.
int group_extra(lua_State* L) { return push_resource(L, group_self(L)->items.items[4]); }
// Passes the address of the array inside the group.
int push_items(lua_State* L, const void* field) {
    return g_resource_array5_class.descriptor.push(L, &g_resource_array5_class.descriptor, field);
}
void group_members(LuaClassBuilder& b) { b.add_member("items", &ResourceGroup5::items, nullptr, push_items); }

// The resource handles themselves: native objects scripts pass around and ask for readiness.
int resource_is_ready(lua_State* L) {
    lua_pushboolean(L, lua_self<CountedResource>(L, g_counted_resource_class)->is_ready());
    return 1;
}
// has_failed(): true once the handle will never become ready (its file is missing or damaged).
int resource_has_failed(lua_State* L) {
    lua_pushboolean(L, lua_self<CountedResource>(L, g_counted_resource_class)->has_failed());
    return 1;
}
const LuaMethod kResourceMethods[] = {{"is_ready", resource_is_ready}, {"has_failed", resource_has_failed}};
// No size or construct function is given here; load() obtains its resources from the service.
const LuaClassSpec kCountedResourceClass{.name = "CountedResource",
                                         .bound = &g_counted_resource_class,
                                         .methods = kResourceMethods};
LUA_REGISTER_CLASS(kCountedResourceClass);

LuaBoundClass* const kArrayPrerequisites[] = {&g_counted_resource_class};
const LuaClassSpec kResourceArray5Class{.name = "ResourceArray5",
                                        .bound = &g_resource_array5_class,
                                        .alignment = 8,
                                        .size_of = lua_size_of<ResourceArray5>,
                                        .construct = zero_five,
                                        .shared = true,
                                        .methods = ResourceScriptArray::kFixedMethods,
                                        .properties = ResourceScriptArray::kProperties,
                                        .prerequisites = kArrayPrerequisites};
LUA_REGISTER_CLASS(kResourceArray5Class);

const LuaMethod kGroupMethods[] = {
    {"load", group_load}, {"all_ready", group_all_ready}, {"release", group_release}, {"extra", group_extra}};
// The resource class, which extra() also pushes, is listed as a prerequisite of the array class.
LuaBoundClass* const kGroupPrerequisites[] = {&g_resource_array5_class, &g_service_environment_class};
const LuaClassSpec kResourceGroup5Class{.name = "ResourceGroup5",
                                        .bound = &g_resource_group5_class,
                                        .alignment = 8,
                                        .size_of = lua_size_of<ResourceGroup5>,
                                        .construct = zero_five,
                                        .methods = kGroupMethods,
                                        .members = group_members,
                                        .prerequisites = kGroupPrerequisites};
LUA_REGISTER_CLASS(kResourceGroup5Class);

}  // namespace
