/*
 * Gives Lua scripts access to platform services: arrays of item and flag records, a query that
 * runs on them, and objects that report presence, transport and privileges. The work happens
 * inside the script constructors, so a script builds an object and then reads its result fields.
 * The presence and privilege probes start from a negative result and change it only on success.
 * Item records carry a counted name, and much of the record code exists to keep one reference per
 * stored copy; flag records go through the same array template with empty hooks.
 */
#include "script/binding/modules/online_objects.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/modules/platform_sdk.h"
#include "script/binding/script_record_array.h"
#include "script/binding/stack_ref.h"
#include "script/binding/transport_mode.h"
#include "script/binding/value_classes.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_item_record_class;
LuaBoundClass g_flag_record_class;
LuaBoundClass g_item_record_array_class;
LuaBoundClass g_flag_record_array_class;
LuaBoundClass g_item_query_class;
LuaBoundClass g_presence_probe_class;
LuaBoundClass g_transport_object_class;
LuaBoundClass g_privilege_probe_class;
LuaBoundClass g_online_state_enum;
LuaBoundClass g_online_choice_enum;
LuaBoundClass g_online_stage_enum;

namespace hg = host::gamesdk;

// Grants only when both privileges resolve successfully. The denied result is stored first, so
// every early exit leaves it in place. The asynchronous SDK calls are driven from here through a
// queue made for this one run, so the caller waits until they finish or the dispatch limit is
// reached.
void PrivilegeProbe::run(uint64_t user) {
    state = kStateDenied;
    code = kCodeDenied;
    // Without the SDK no privilege can be granted: the result of a failed query.
    if (!g_platform_sdk_ready) return;
    const PlatformSdkInterface& sdk = PlatformSdk::interface();
    hg::UserHandle handle = nullptr;
    if (host::failed(sdk.user_handle_for(user, &handle)) || !handle) return;
    hg::TaskQueueHandle queue = nullptr;
    // A failed queue does not return here: granted turns false, the loop stops at its first test
    // and the user handle is still closed below.
    bool granted = host::succeeded(sdk.create_task_queue(&queue));
    for (uint32_t privilege : {kPrivilegeA, kPrivilegeB}) {
        if (!granted) break;
        // Each query gets a block of its own on the stack, and the SDK works through its address,
        // so this scope must not be left with a query still pending.
        hg::AsyncBlock block{};
        block.queue = queue;
        if (host::failed(sdk.resolve_privilege_async(handle, 0, privilege, &block))) {
            granted = false;
            break;
        }
        // The status is tested before each dispatch, so a query that is already complete needs
        // none. Leaving the loop does not say which condition ended it, hence the second status
        // test.
        for (int32_t i = 0; i < kMaxDispatches && sdk.get_async_status(&block) == host::kErrorPending; ++i) sdk.dispatch(queue);
        if (sdk.get_async_status(&block) == host::kErrorPending) {
            // A query that does not finish counts as failed; it must not outlive its block.
            sdk.cancel_async(&block);
            sdk.dispatch(queue);
            granted = false;
            break;
        }
        // Only kOk counts. If the first privilege is refused, the test at the top of the loop
        // stops the second from being asked for.
        granted = sdk.resolve_privilege_result(&block) == host::kOk;
    }
    sdk.close_task_queue(queue);
    sdk.close_handle(handle);
    if (granted) {
        state = kStateGranted;
        code = 0;
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Records and their arrays.

// The arrays hold each element's name reference of their own: taken when an element is stored,
// given back when it is replaced, cleared or the array is destroyed.
struct ItemKind {
    using Record = PlatformItemRecord;
    static constexpr const char* kArrayName = "PlatformItemRecordArray";
    static constexpr const char* kRefusedMessage = "PlatformItemRecordArray cannot grow";
    static LuaBoundClass& element() { return g_item_record_class; }
    static void take(const Record& r) { name_add_ref(r.name); }
    static void drop(Record& r) { name_release_and_clear(r.name); }
};
// Flag records own nothing, so taking and dropping are empty and the array template needs no
// special case.
struct FlagKind {
    using Record = PlatformFlagRecord;
    static constexpr const char* kArrayName = "PlatformFlagRecordArray";
    static constexpr const char* kRefusedMessage = "PlatformFlagRecordArray cannot grow";
    static LuaBoundClass& element() { return g_flag_record_class; }
    static void take(const Record&) {}
    static void drop(Record&) {}
};

// Growing arrays of records: positions are argument errors naming the range, the record is read
// before the position in insert, and an array that cannot grow is a script error for append too.
template <typename K, LuaBoundClass& C>
struct RecordArrayTraits : PositionArgumentErrors {
    using Record = typename K::Record;
    using View = DynArray<sizeof(Record)>;
    using Element = Record;
    static constexpr const char* kName = K::kArrayName;
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kRefusedMessage = K::kRefusedMessage;
    static constexpr bool kTakesElementFirst = true;
    static constexpr bool kAppendRaisesWhenRefused = true;
    static LuaBoundClass& bound() { return C; }
    static Record& at(const View& a, int32_t i) { return *reinterpret_cast<Record*>(a.at(i)); }
    static int32_t count(const View& a) { return a.count; }
    // Looks a record up by position on demand; outside the current count it gives null, so a view
    // kept after the array shrank does not reach a dead slot.
    static const void* record_at(const void* array, int32_t i) {
        const View& a = *static_cast<const View*>(array);
        return i >= 0 && i < a.count ? &at(a, i) : nullptr;
    }
    // A record of an object class is a position of the array, which insert moves; a value class
    // pushes a copy.
    static void push(lua_State* L, const View& a, int32_t i) {
        LuaClassDescriptor* d = &K::element().descriptor;
        if (d->storage_kind == kLuaStorageObject) LuaBinding::push_element_view(L, d, &a, i, record_at, 1);
        else d->push(L, d, &at(a, i));
    }
    // A byte copy of the script's record; the array takes its own references when it stores it.
    static Element take(lua_State* L, int arg) {
        Record r{};
        LuaClassDescriptor* d = &K::element().descriptor;
        d->to_native(L, d, arg, &r);
        return r;
    }
    // The slot is obtained first, so a refused growth returns before any reference is taken. The
    // slot's old bytes are overwritten without a drop, because after the shift they stand for no
    // element.
    static bool insert(View& a, int32_t i, const Record& r) {
        void* slot = a.insert_at(i);
        if (!slot) return false;
        K::take(r);
        std::memcpy(slot, &r, sizeof r);
        return true;
    }
    // Takes the new name before dropping the old: when both are the same name and the array holds
    // its last reference, the reverse order would free it before it is stored.
    static void set(View& a, int32_t i, const Record& r) {
        K::take(r);
        K::drop(at(a, i));
        std::memcpy(&at(a, i), &r, sizeof r);
    }
    static void clear(View& a) {
        for (int32_t i = a.count - 1; i >= 0; --i) K::drop(at(a, i));
        a.count = 0;
    }
    static void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<View*>(object)->init(-1); }
    // Clears first: the elements must still be readable for their names to be dropped.
    static void destruct(LuaClassDescriptor*, void* object) {
        View* a = static_cast<View*>(object);
        clear(*a);
        a->release();
    }
};

using ItemTraits = RecordArrayTraits<ItemKind, g_item_record_array_class>;
using FlagTraits = RecordArrayTraits<FlagKind, g_flag_record_array_class>;
using ItemArray = ScriptRecordArray<ItemTraits>;
using FlagArray = ScriptRecordArray<FlagTraits>;

// Item records are values holding a reference to their name.
void* item_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    void* p = LuaBinding::to_native(L, d, arg, nullptr);
    if (out && p) std::memcpy(out, p, sizeof(PlatformItemRecord));  // the caller takes its own reference
    return p;
}
int item_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    PlatformItemRecord record;
    std::memcpy(&record, object, sizeof record);
    const Name held = Name::share(record.name);
    auto* r = static_cast<PlatformItemRecord*>(LuaBinding::new_value(L, d, sizeof(PlatformItemRecord), 0));
    std::memcpy(r, &record, sizeof *r);
    name_add_ref(r->name);
    return 1;
}
// Starts with the pool's empty name instead of null, so the field holds a real handle that the
// release paths can treat like any other.
void item_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* r = static_cast<PlatformItemRecord*>(object);
    std::memset(r, 0, sizeof *r);
    r->name = name_add_ref(StringPool::instance().empty());
}
void item_destruct(LuaClassDescriptor*, void* object) { name_release_and_clear(static_cast<PlatformItemRecord*>(object)->name); }
// The collector's route to the same release: it gets the userdata, so the record is reached
// through the header, and a header without an object is skipped.
int item_gc(lua_State* L) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    if (h && h->object) name_release_and_clear(static_cast<PlatformItemRecord*>(h->object)->name);
    return 0;
}
void item_members(LuaClassBuilder& b) {
    // The amount fills bytes 32 to 35, and the 8-byte name handle starts at 40 and ends at the
    // record size of 48. Scripts can only read the name, so its reference count changes in the
    // functions above alone.
    b.add_uint32_field("amount", 32).add_name_field_readonly("name", 40);
}
void flag_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(PlatformFlagRecord));
}
// Byte 32 is the last of the 33-byte record; the 32 bytes before it are not exposed to scripts.
void flag_members(LuaClassBuilder& b) { b.add_uint8_field("is_selected", 32); }

// ---------------------------------------------------------------------------------------------
// Online objects.

void construct_item_query(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* flags = static_cast<DynArray33*>(LuaBinding::to_native(L, &g_flag_record_array_class.descriptor, first + 2, nullptr));
    auto* items = static_cast<DynArray48*>(LuaBinding::to_native(L, &g_item_record_array_class.descriptor, first + 3, nullptr));
    auto* q = new (object) ItemQueryObject{};
    q->query.run(*flags, *items);
}
void query_members(LuaClassBuilder& b) { b.add_uint32_field("status", 0); }

// Accepts a boxed 64-bit value or a plain Lua integer. A negative integer wraps: -1 becomes
// 18446744073709551615. A value that does not convert raises an argument error.
uint64_t check_u64(lua_State* L, int arg) {
    if (void* p = LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) return *static_cast<uint64_t*>(p);
    return static_cast<uint64_t>(luaL_checkinteger(L, arg));
}

constexpr uint8_t kPresenceTransport = kTransportPeerPlatform;
constexpr uint8_t kDeviceListTransport = kTransportTaskPlatform;

void construct_presence(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* p = new (object) PresenceProbe{0};
    // In another transport mode the arguments are not even read, so a wrong type goes unreported
    // and flag stays 0.
    if (g_transport_mode != kPresenceTransport) return;
    const uint64_t user = check_u64(L, first);
    const uint32_t wanted = static_cast<uint32_t>(luaL_checkinteger(L, first + 1));
    bool in_state = false;
    if (host::succeeded(PlatformSdk::script_interface(L, "PresenceProbe").query_presence(user, wanted, &in_state)) && in_state) p->flag = 1;
}
void presence_members(LuaClassBuilder& b) { b.add_int32_field_readonly("flag", 0); }

// Ends with one of the two pointers set: the device list in its transport mode, otherwise a zeroed
// 8-byte block. A failed list allocation also falls back to the block; if that fails too, both
// stay null.
void construct_transport(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* t = new (object) TransportObject{nullptr, nullptr};
    if (g_transport_mode == kDeviceListTransport) {
        void* memory = engine_heap().allocate(sizeof(DeviceList), alignof(DeviceList));
        if (memory) t->devices = new (memory) DeviceList(0, nullptr);
    }
    if (!t->devices) {
        t->placeholder = engine_heap().allocate(8);
        if (t->placeholder) std::memset(t->placeholder, 0, 8);
    }
}
// Mirrors the construction: the list was made by placement new, so its destructor runs before its
// memory is freed. Both pointers are then nulled, so neither still refers to freed memory.
void destruct_transport(LuaClassDescriptor*, void* object) {
    auto* t = static_cast<TransportObject*>(object);
    if (t->devices) {
        t->devices->~DeviceList();
        engine_heap().free(t->devices);
    }
    engine_heap().free(t->placeholder);
    *t = {nullptr, nullptr};
}
int transport_has_devices(lua_State* L) {
    lua_pushboolean(L, lua_self<TransportObject>(L, g_transport_object_class)->devices != nullptr);
    return 1;
}

// Five arguments are declared but only the fifth, the user id, is read. The object is fully set to
// denied before the argument check can raise.
void construct_privileges(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* p = new (object) PrivilegeProbe{PrivilegeProbe::kStateDenied, PrivilegeProbe::kCodeDenied};
    p->run(check_u64(L, first + 4));
}
void privilege_members(LuaClassBuilder& b) {
    b.add_int32_field_readonly("state", 0).add_uint32_field("code", 4);
}

// Enumerations.
const LuaEnumValue kOnlineStates[] = {{"Idle", 0}, {"Busy", 1}, {"Done", 2}};
const LuaEnumValue kOnlineChoices[] = {{"Decline", 0}, {"Accept", 1}};
const LuaEnumValue kOnlineStages[] = {{"Connecting", 0}, {"Signing", 1}, {"Matching", 2}, {"Playing", 3}};
// Indexed by the stage value, so the order must follow kOnlineStages: Matching is 2 and gives
// "finding match". A new stage needs an entry here and a higher bound in stage_text.
const char* const kStageTexts[] = {"connecting", "signing in", "finding match", "playing online"};
constexpr const char* kStageDefault = "unknown stage";
int stage_text(lua_State* L) {
    int32_t v = -1;
    g_online_stage_enum.descriptor.to_native(L, &g_online_stage_enum.descriptor, 1, &v);
    lua_pushstring(L, v >= 0 && v < 4 ? kStageTexts[v] : kStageDefault);
    return 1;
}

// Values are copied between Lua and native code, so this class needs its own conversion, push and
// finaliser to keep the name counted.
const LuaClassSpec kItemSpec{.name = "PlatformItemRecord", .bound = &g_item_record_class, .storage = kLuaStorageValue,
                             .size_of = lua_size_of<PlatformItemRecord>, .to_native = item_to_native,
                             .push = item_push, .construct = item_construct, .destruct = item_destruct,
                             .value_size = 48, .finalizer = item_gc, .members = item_members};
const LuaClassSpec kFlagSpec = lua_value_class<PlatformFlagRecord>(
    {.name = "PlatformFlagRecord", .bound = &g_flag_record_class, .alignment = 1, .construct = flag_construct,
     .value_size = 33, .members = flag_members});
LuaBoundClass* const kItemArrayPrerequisites[] = {&g_item_record_class};
const LuaClassSpec kItemArraySpec{.name = "PlatformItemRecordArray", .bound = &g_item_record_array_class,
                                  .size_of = lua_size_of<DynArray48>, .construct = ItemTraits::construct,
                                  .bind = empty_bind, .destruct = ItemTraits::destruct,
                                  .methods = ItemArray::kSequenceMethods,
                                  .properties = ItemArray::kProperties, .prerequisites = kItemArrayPrerequisites};
LuaBoundClass* const kFlagArrayPrerequisites[] = {&g_flag_record_class};
const LuaClassSpec kFlagArraySpec{.name = "PlatformFlagRecordArray", .bound = &g_flag_record_array_class,
                                  .size_of = lua_size_of<DynArray33>, .construct = FlagTraits::construct,
                                  .bind = empty_bind, .destruct = FlagTraits::destruct,
                                  .methods = FlagArray::kSequenceMethods,
                                  .properties = FlagArray::kProperties, .prerequisites = kFlagArrayPrerequisites};

LuaBoundClass* const kQueryPrerequisites[] = {&g_item_record_array_class, &g_flag_record_array_class};
const LuaClassSpec kQuerySpec{.name = "PlatformItemQuery", .bound = &g_item_query_class,
                              .size_of = lua_size_of<ItemQueryObject>, .construct = construct_item_query,
                              .ctor_arg_count = 4, .members = query_members, .prerequisites = kQueryPrerequisites};
// Both probes read their user id through check_u64, which tests against the 64-bit value class.
LuaBoundClass* const kOnlinePrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kPresenceSpec{.name = "PresenceProbe", .bound = &g_presence_probe_class,
                                 .size_of = lua_size_of<PresenceProbe>, .construct = construct_presence,
                                 .ctor_arg_count = 2, .members = presence_members,
                                 .prerequisites = kOnlinePrerequisites};
const LuaProperty kTransportProperties[] = {{"has_devices", transport_has_devices, nullptr}};
const LuaClassSpec kTransportSpec{.name = "TransportObject", .bound = &g_transport_object_class, .alignment = 16,
                                  .size_of = lua_size_of<TransportObject>, .construct = construct_transport,
                                  .destruct = destruct_transport, .properties = kTransportProperties};
const LuaClassSpec kPrivilegeSpec{.name = "PrivilegeProbe", .bound = &g_privilege_probe_class,
                                  .size_of = lua_size_of<PrivilegeProbe>, .construct = construct_privileges,
                                  .ctor_arg_count = 5, .members = privilege_members,
                                  .prerequisites = kOnlinePrerequisites};

// Enum values travel as 4-byte integers, which is why stage_text converts into an int32_t.
const LuaClassSpec kStateSpec{.name = "OnlineState", .bound = &g_online_state_enum, .storage = kLuaStorageEnum,
                              .alignment = 4, .to_native = value4_to_native, .push = value4_push,
                              .enum_values = kOnlineStates};
const LuaClassSpec kChoiceSpec{.name = "OnlineChoice", .bound = &g_online_choice_enum, .storage = kLuaStorageEnum,
                               .alignment = 4, .to_native = value4_to_native, .push = value4_push,
                               .enum_values = kOnlineChoices};
const LuaMethod kStageMethods[] = {{"text", stage_text}};
const LuaClassSpec kStageSpec{.name = "OnlineStage", .bound = &g_online_stage_enum, .storage = kLuaStorageEnum,
                              .alignment = 4, .to_native = value4_to_native, .push = value4_push,
                              .methods = kStageMethods, .enum_values = kOnlineStages};

LUA_REGISTER_CLASS(kItemSpec);
LUA_REGISTER_CLASS(kFlagSpec);
LUA_REGISTER_CLASS(kItemArraySpec);
LUA_REGISTER_CLASS(kFlagArraySpec);
LUA_REGISTER_CLASS(kQuerySpec);
LUA_REGISTER_CLASS(kPresenceSpec);
LUA_REGISTER_CLASS(kTransportSpec);
LUA_REGISTER_CLASS(kPrivilegeSpec);
LUA_REGISTER_CLASS(kStateSpec);
LUA_REGISTER_CLASS(kChoiceSpec);
LUA_REGISTER_CLASS(kStageSpec);

}  // namespace
