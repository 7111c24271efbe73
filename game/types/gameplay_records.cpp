// The small gameplay records and their script classes.
#include "game/types/gameplay_records.h"

#include <cstring>

#include "game/sim/mask128_script.h"
#include "game/types/orders/order_quantizers.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

// An FNV-1a style hash of the text with its letters folded to upper case, so "abc" and "ABC" give
// the same value. Null or empty text never enters the loop and gives the basis.
uint32_t folded_name_hash(const char* text, size_t length) {
    uint32_t x = kFnv32Basis;
    for (size_t i = 0; text && i < length; ++i) {
        const uint32_t c = fold_ascii_upper(static_cast<unsigned char>(text[i]));
        // The folded byte is sign-extended before the XOR. Bytes below 0x80 behave as in plain
        // FNV-1a, but 0xE9 becomes 0xFFFFFFE9 and flips the upper bits too. Anything that compares
        // against these hashes must extend the same way.
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(static_cast<char>(c))));
        x *= kFnv32Prime;
    }
    return x;
}

// Stores the name pointer without touching its reference count and without releasing the name it
// replaces. The caller must keep the old pointer and hand over a reference for the new one.
void NamedRequest::fill(NamedRequest* r, NameHandle* name, int64_t time, int32_t value) {
    r->active = 1;
    r->reserved_a = 0;
    r->time = time;
    quantize_pair(0.0f, 0.0f, r->origin_buckets);
    r->facing_bucket = ValueQuantizer::bucket_of(kDefaultFacing, g_order_facing_quantizer);
    // Without a name the hash is the basis, the same value that an empty name gives.
    r->name_hash = static_cast<int32_t>(name ? folded_name_hash(name->c_str(), name->length()) : kFnv32Basis);
    r->value = value;
    r->flag = 0;
    r->reserved_copy = 0;
    // A filled request has -1 here and in index, whereas one that was only constructed has 0 in
    // both, because its constructor clears the memory.
    r->pending_time = -1;
    r->index = -1;
    r->name = name;
}

LuaBoundClass g_tags_holder_class;
LuaBoundClass g_entity_pair_class;
LuaBoundClass g_entity_flags_class;
LuaBoundClass g_entity_event_kind_enum;
LuaBoundClass g_entity_event_class;
LuaBoundClass g_keyed_entity_record_class;
LuaBoundClass g_named_request_class;

namespace {

using namespace member_kinds;

template <class T, LuaBoundClass& C>
T* arg_of(lua_State* L, int arg) {
    return static_cast<T*>(LuaBinding::to_native(L, &C.descriptor, arg, nullptr));
}
// Copies the record byte by byte, so it suits only records that own nothing. NamedRequest has no
// such method: two requests would then hold one name reference, and both would release it.
template <class T, LuaBoundClass& C>
int copy_from_method(lua_State* L) {
    T* dst = arg_of<T, C>(L, 1);
    const T* src = arg_of<T, C>(L, 2);
    // Copying a record onto itself is skipped, as memcpy must not be given overlapping ranges.
    if (dst != src) std::memcpy(static_cast<void*>(dst), src, sizeof(T));
    return 0;
}
template <class T, LuaBoundClass& C>
int clear_method(lua_State* L) {
    T::clear(arg_of<T, C>(L, 1));
    return 0;
}
// The record's own clear decides the starting state, so a new object matches one on which a script
// has called clear. The zero variants below ignore clear and write plain zero bytes.
template <class T>
void construct_cleared(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    T::clear(static_cast<T*>(object));
}
template <class T>
void default_cleared(uintptr_t, void* object) {
    T::clear(static_cast<T*>(object));
}
template <class T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}
template <class T>
void default_zero(uintptr_t, void* object) {
    std::memset(object, 0, sizeof(T));
}

// A record class with the shared pattern: owned object, no constructor arguments, size method.
template <class T>
constexpr LuaClassSpec record_class(const char* name, LuaBoundClass* bound, int32_t alignment, LuaConstruct construct,
                                   LuaInitDefault init_default, std::span<const LuaMethod> methods,
                                   void (*members)(LuaClassBuilder&), std::span<LuaBoundClass* const> prerequisites) {
    // Covers what the records have in common. Anything without a parameter here, such as destruct,
    // keeps its default and has to be set on the returned spec.
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageObject,
                        .alignment = alignment,
                        .size_of = lua_size_of<T>,
                        .construct = construct,
                        .init_default = init_default,
                        .methods = methods,
                        .members = members,
                        .prerequisites = prerequisites,
                        .size_method = true};
}

// TagsHolder.
int tags_reset(lua_State* L) {
    // Writes both words of the mask, so no tag stays set.
    arg_of<TagsHolder, g_tags_holder_class>(L, 1)->tags = Mask128{{0, 0}};
    return 0;
}
void tags_members(LuaClassBuilder& b) { add_class_field<g_mask128_class>(b, offsetof(TagsHolder, tags), "tags"); }
const LuaMethod kTagsMethods[] = {{"reset", lua_writes<tags_reset>}};
LuaBoundClass* const kTagsPrerequisites[] = {&g_mask128_class};
const LuaClassSpec kTagsSpec = record_class<TagsHolder>("TagsHolder", &g_tags_holder_class, 16, construct_zero<TagsHolder>,
                                                       default_zero<TagsHolder>, kTagsMethods, tags_members,
                                                       kTagsPrerequisites);
LUA_REGISTER_CLASS(kTagsSpec);

// EntityPair.
void pair_members(LuaClassBuilder& b) {
    add_entity_field(b, offsetof(EntityPair, entity_a), "entity_a");
    add_entity_field(b, offsetof(EntityPair, entity_b), "entity_b");
}
const LuaMethod kPairMethods[] = {{"clear", lua_writes<clear_method<EntityPair, g_entity_pair_class>>},
                                  {"copy_from", lua_writes<copy_from_method<EntityPair, g_entity_pair_class>>}};
// EntityPair lists no prerequisites, unlike the records below whose fields use other bound
// classes.
const LuaClassSpec kPairSpec = record_class<EntityPair>("EntityPair", &g_entity_pair_class, 1,
                                                       construct_cleared<EntityPair>, default_cleared<EntityPair>,
                                                       kPairMethods, pair_members, {});
LUA_REGISTER_CLASS(kPairSpec);

// EntityFlags.
void flags_members(LuaClassBuilder& b) {
    // Each field is described by its offset or member pointer, so the C++ struct can be reordered
    // without changing the names that scripts use.
    add_entity_field(b, offsetof(EntityFlags, entity), "entity");
    b.field("count", &EntityFlags::count);
    b.add_bool_field("flag_a", offsetof(EntityFlags, flag_a));
    b.add_bool_field("flag_b", offsetof(EntityFlags, flag_b));
    b.add_bool_field("flag_c", offsetof(EntityFlags, flag_c));
}
const LuaMethod kFlagsMethods[] = {{"copy_from", lua_writes<copy_from_method<EntityFlags, g_entity_flags_class>>},
                                   {"clear", lua_writes<clear_method<EntityFlags, g_entity_flags_class>>}};
const LuaClassSpec kFlagsSpec = record_class<EntityFlags>("EntityFlags", &g_entity_flags_class, 1,
                                                         construct_cleared<EntityFlags>, default_cleared<EntityFlags>,
                                                         kFlagsMethods, flags_members, {});
LUA_REGISTER_CLASS(kFlagsSpec);

// EntityEventKind and EntityEvent.
const LuaEnumValue kEventKinds[] = {{"none", 0}, {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3}, {"kind_4", 4}};
// enum_default points at the start of the value table, which makes "none" the default. Placing
// another entry first would change it.
const LuaClassSpec kEventKindSpec{.name = "EntityEventKind",
                                  .bound = &g_entity_event_kind_enum,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 4,
                                  .enum_values = kEventKinds,
                                  .enum_default = kEventKinds};
LUA_REGISTER_CLASS(kEventKindSpec);

void event_members(LuaClassBuilder& b) {
    add_entity_field(b, offsetof(EntityEvent, entity), "entity");
    b.field("value", &EntityEvent::value);
    b.add_value8_field("time", offsetof(EntityEvent, time));
    add_class_field<g_entity_event_kind_enum>(b, offsetof(EntityEvent, kind), "kind");
    b.add_bool_field("flag", offsetof(EntityEvent, flag));
}
const LuaMethod kEventMethods[] = {{"copy_from", lua_writes<copy_from_method<EntityEvent, g_entity_event_class>>},
                                   {"clear", lua_writes<clear_method<EntityEvent, g_entity_event_class>>}};
// The kind field is described through the enum's bound class, and time is an 8-byte value, so both
// of their classes are listed.
LuaBoundClass* const kEventPrerequisites[] = {&g_entity_event_kind_enum, &g_int64_value_class};
const LuaClassSpec kEventSpec = record_class<EntityEvent>("EntityEvent", &g_entity_event_class, 8,
                                                         construct_cleared<EntityEvent>, default_cleared<EntityEvent>,
                                                         kEventMethods, event_members, kEventPrerequisites);
LUA_REGISTER_CLASS(kEventSpec);

// KeyedEntityRecord.
void keyed_members(LuaClassBuilder& b) {
    add_value_field_f(b, offsetof(KeyedEntityRecord, owner), "owner");
    add_entity_field(b, offsetof(KeyedEntityRecord, entity_a), "entity_a");
    add_entity_field(b, offsetof(KeyedEntityRecord, entity_b), "entity_b");
    b.add_value8_field("time", offsetof(KeyedEntityRecord, time));
    b.field("count", &KeyedEntityRecord::count);
    b.add_bool_field("flag", offsetof(KeyedEntityRecord, flag));
    add_value_field_f(b, offsetof(KeyedEntityRecord, key_a), "key_a");
    add_value_field_f(b, offsetof(KeyedEntityRecord, key_b), "key_b");
}
const LuaMethod kKeyedMethods[] = {
    {"copy_from", lua_writes<copy_from_method<KeyedEntityRecord, g_keyed_entity_record_class>>},
    {"clear", lua_writes<clear_method<KeyedEntityRecord, g_keyed_entity_record_class>>}};
LuaBoundClass* const kKeyedPrerequisites[] = {&g_packed_key64_class, &g_int64_value_class};
// New records are zero bytes, while the script's clear method calls KeyedEntityRecord::clear. A
// change to that function therefore does not alter how new records start.
const LuaClassSpec kKeyedSpec = record_class<KeyedEntityRecord>(
    "KeyedEntityRecord", &g_keyed_entity_record_class, 8, construct_zero<KeyedEntityRecord>,
    default_zero<KeyedEntityRecord>, kKeyedMethods, keyed_members, kKeyedPrerequisites);
LUA_REGISTER_CLASS(kKeyedSpec);

// NamedRequest: (self, name or nil, time, object).
int request_begin(lua_State* L) {
    auto* r = arg_of<NamedRequest, g_named_request_class>(L, 1);
    // Raises the error for a wrong name type before any name reference is taken, so leaving early
    // here has nothing to give back. Nil or no argument is accepted and means no name.
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TSTRING);
    // The time is read before the name for the same reason: argument handling that can fail
    // belongs ahead of the reference.
    const int64_t time = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 3, nullptr))->value;
    NameHandle* name = nullptr;
    set_nullable_name_member(L, 2, &name);
    // Must be saved before fill, which overwrites r->name.
    NameHandle* old = r->name;
    NamedRequest::fill(r, name, time, 0);  // the request takes the reference
    // The old name is released last. If a script begins the request again with the same name, the
    // new reference is already held, so this release does not drop the final one.
    name_release(old);
    return 0;
}
// Gives back the reference that begin stored in the request, and clears the pointer with it.
void destruct_request(LuaClassDescriptor*, void* object) { name_release_and_clear(static_cast<NamedRequest*>(object)->name); }
void request_members(LuaClassBuilder& b) {
    // The name is read-only for scripts because name_hash is derived from it. Changing it through
    // begin keeps the two in step.
    add_nullable_name_field_readonly(b, offsetof(NamedRequest, name), "name");
}
const LuaMethod kRequestMethods[] = {{"begin", request_begin}};
LuaBoundClass* const kRequestPrerequisites[] = {&g_int64_value_class};
// record_class takes no destructor, so this function adds one to the finished spec. Without it, a
// name still held when the object is destroyed would never be released.
LuaClassSpec request_spec() {
    LuaClassSpec request = record_class<NamedRequest>("NamedRequest", &g_named_request_class, 8, construct_zero<NamedRequest>,
                                                   default_zero<NamedRequest>, kRequestMethods, request_members,
                                                   kRequestPrerequisites);
    request.destruct = destruct_request;
    return request;
}
// Defined ahead of its registration because objects at namespace scope in one file are initialised
// in order of definition.
const LuaClassSpec kRequestSpec = request_spec();
LUA_REGISTER_CLASS(kRequestSpec);

}  // namespace
