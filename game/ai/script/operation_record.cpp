// The operation record, its payload handling and script class.
#include "game/ai/script/operation_record.h"

#include <new>

#include "game/ai/teams/service_text.h"
#include "records/byte_buffer_script.h"
#include "records/record_database.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "platform/services/service_environment.h"

// Gathers the parameters of one operation in a record that owns its payload buffer, and lets
// scripts fill and read it. Replacing the payload builds the new buffer completely before the old
// one is freed, so a refusal of memory leaves the record as it was. Member setters get the
// argument index and the field's address, and the matching push functions turn that field back
// into one script value. An optional value travels with a present mark: assigning nil clears the
// mark, and an absent value reads back as nil.
LuaBoundClass g_operation_spec_class;

namespace {
// The heap block is raw memory, so init() runs before any caller can fill or release the buffer.
// Null means the heap refused the block.
ByteBuffer* new_buffer() {
    void* block = engine_heap().allocate(sizeof(ByteBuffer), alignof(ByteBuffer));
    if (!block) return nullptr;
    auto* b = static_cast<ByteBuffer*>(block);
    b->init();
    return b;
}
}  // namespace

// The data goes first because the buffer object that points to it lies in the block freed last.
// Null is accepted, so callers can replace an absent payload without a check.
void free_payload(ByteBuffer* buffer) {
    if (!buffer) return;
    buffer->release();
    engine_heap().free(buffer);
}

// Every optional starts absent. The index rests at -1 rather than 0, since 0 is a real position.
OperationSpec::OperationSpec()
    : target(nullptr), payload(nullptr), flag_a(0), flag_b(0), mode{0, 0}, option_a{0, 0}, option_b{0, 0},
      index{-1, 0}, option_c{0, 0}, switch_a{0, 0}, switch_b{0, 0} {
    FileLocation::construct(&location_a);
    FileLocation::construct(&location_b);
    FileLocation::construct(&location_c);
}

// Clearing the pointer after the free keeps a later free_payload or take_payload from reaching the
// dead block. The locations go in the reverse order of their construction.
void OperationSpec::destroy() {
    free_payload(payload);
    payload = nullptr;
    FileLocation::destroy(&location_c);
    FileLocation::destroy(&location_b);
    FileLocation::destroy(&location_a);
}

bool OperationSpec::make_payload(int64_t n) {
    ByteBuffer* b = new_buffer();
    if (!b) return false;
    // The limit is tested before the cast: 4294967296 would otherwise narrow to 0 and reserve
    // nothing. With n of 0 or less no room is reserved, yet the record still gets an empty buffer.
    if (n > 0 && (n > UINT32_MAX || !b->reserve(static_cast<uint32_t>(n)))) {
        free_payload(b);
        return false;
    }
    // Room is not content: after make_payload(100) the payload member reads 0, not 100.
    b->size = 0;
    free_payload(payload);
    payload = b;
    return true;
}

// Ownership moves to the caller, who must end it with free_payload.
ByteBuffer* OperationSpec::take_payload() {
    ByteBuffer* b = payload;
    payload = nullptr;
    return b;
}

bool OperationSpec::set_payload_copy(const ByteBuffer* source) {
    ByteBuffer* b = nullptr;
    if (source) {
        b = new_buffer();
        if (!b) return false;
        // An empty source skips the copy but still yields a buffer, so the member reads 0; a null
        // source leaves no buffer and reads nil.
        if (source->data && source->size > 0 && !b->assign(source->data, source->size)) {
            free_payload(b);
            return false;
        }
    }
    // Freed only after the copy is complete, so the source may even be the record's own current
    // payload.
    free_payload(payload);
    payload = b;
    return true;
}

namespace {

OperationSpec* self(lua_State* L) { return lua_self<OperationSpec>(L, g_operation_spec_class); }

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) OperationSpec(); }
void destruct(LuaClassDescriptor*, void* object) { static_cast<OperationSpec*>(object)->~OperationSpec(); }

int make_payload(lua_State* L) {
    OperationSpec* s = self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    // Tighter than the native method's 32-bit limit, and it keeps a negative number from turning
    // into a huge one in the unsigned cast below.
    luaL_argcheck(L, n >= 0 && n <= INT32_MAX, 2, "capacity out of range");
    // Refused before the buffer is taken: a room the budget refuses after the call would stay
    // with the OperationSpec, charged, until it is collected.
    LuaBinding::check_native_request(L, 2, static_cast<uint64_t>(n));
    s->make_payload(n);
    return 0;
}
// The record lets go of the payload before anything is pushed, so a second call finds none and
// returns nil.
int take_payload(lua_State* L) {
    ByteBuffer* b = self(L)->take_payload();
    if (!b) {
        lua_pushnil(L);
        return 1;
    }
    g_byte_buffer_class.descriptor.push(L, &g_byte_buffer_class.descriptor, b);  // the script value takes the bytes
    free_payload(b);
    return 1;
}

// Members.
int set_target(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) =
        lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_service_environment_class.descriptor, arg, nullptr);
    return 0;
}
int push_target(lua_State* L, const void* field) {
    // The environment assigned, itself: a reference made here would not keep it once it is replaced.
    if (LuaBinding::push_kept_member(L, field, &g_service_environment_class.descriptor, *static_cast<void* const*>(field)))
        return 1;
    return g_service_environment_class.descriptor.push(L, &g_service_environment_class.descriptor, *static_cast<void* const*>(field));
}
// The payload member keeps a copy of the assigned buffer: the script keeps its own.
int set_payload(lua_State* L, int arg, void* field) {
    // The setter is given only the field's address, so the record is found by stepping back the
    // field's offset: 8 bytes, as the payload follows one pointer.
    auto* s = reinterpret_cast<OperationSpec*>(static_cast<char*>(field) - offsetof(OperationSpec, payload));
    const auto* source = lua_isnoneornil(L, arg)
                             ? nullptr
                             : static_cast<const ByteBuffer*>(LuaBinding::to_native(L, &g_byte_buffer_class.descriptor, arg, nullptr));
    if (!s->set_payload_copy(source)) luaL_error(L, "payload: out of memory");
    return 0;
}
// Reading the member gives a byte count, not the buffer that was assigned; the bytes themselves
// come back through take_payload.
int push_payload_size(lua_State* L, const void* field) {
    const ByteBuffer* b = *static_cast<ByteBuffer* const*>(field);
    if (!b) lua_pushnil(L);
    else lua_pushinteger(L, b->size);
    return 1;
}
int push_location(lua_State* L, const void* field) {
    return g_file_location_class.descriptor.push(L, &g_file_location_class.descriptor, field);
}
int set_optional_mode(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalByte*>(field);
    if (lua_isnoneornil(L, arg)) {
        *v = OptionalByte{0, 0};
        return 0;
    }
    // Converted into a local first, so a value that raises an error leaves the stored mode
    // untouched.
    uint8_t mode = 0;
    g_service_text_mode_enum.descriptor.to_native(L, &g_service_text_mode_enum.descriptor, arg, &mode);
    *v = OptionalByte{mode, 1};
    return 0;
}
int push_optional_mode(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalByte*>(field);
    if (!v->present) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_service_text_mode_enum.descriptor, v->value);
}
int set_optional_int(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalInt32*>(field);
    if (lua_isnoneornil(L, arg)) *v = OptionalInt32{0, 0};
    else *v = OptionalInt32{lua_check_member<int32_t>(L, arg), 1};
    return 0;
}
int push_optional_int(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalInt32*>(field);
    if (!v->present) lua_pushnil(L);
    else lua_pushinteger(L, v->value);
    return 1;
}
// Scripts count from 1 and the field from 0: a script's 3 is stored as 2. Nil restores the
// constructor's absent state of -1.
int set_optional_index(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalInt32*>(field);
    if (lua_isnoneornil(L, arg)) *v = OptionalInt32{-1, 0};
    else *v = OptionalInt32{lua_check_position(L, arg), 1};
    return 0;
}
// The value is widened before 1 is added, so a stored 2147483647 gives 2147483648 instead of
// overflowing.
int push_optional_index(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalInt32*>(field);
    if (!v->present) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<lua_Integer>(v->value) + 1);
    return 1;
}
// Lua truth applies: false stores a present 0, while the number 0 counts as true and stores 1. Nil
// means absent, not false.
int set_optional_bool(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalByte*>(field);
    if (lua_isnoneornil(L, arg)) *v = OptionalByte{0, 0};
    else *v = OptionalByte{static_cast<uint8_t>(lua_toboolean(L, arg) ? 1 : 0), 1};
    return 0;
}
int push_optional_bool(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalByte*>(field);
    if (!v->present) lua_pushnil(L);
    else lua_pushboolean(L, v->value);
    return 1;
}
// The three locations have no setter. Their push function passes on the address of the field
// inside the record.
void members(LuaClassBuilder& b) {
    b.add_member("target", &OperationSpec::target, set_target, push_target);
    b.add_member("payload", &OperationSpec::payload, set_payload, push_payload_size);
    b.add_member("location_a", &OperationSpec::location_a, nullptr, push_location);
    b.add_member("location_b", &OperationSpec::location_b, nullptr, push_location);
    b.add_member("location_c", &OperationSpec::location_c, nullptr, push_location);
    b.add_bool_field("flag_a", offsetof(OperationSpec, flag_a));
    b.add_bool_field("flag_b", offsetof(OperationSpec, flag_b));
    b.add_member("mode", &OperationSpec::mode, set_optional_mode, push_optional_mode);
    b.add_member("option_a", &OperationSpec::option_a, set_optional_int, push_optional_int);
    b.add_member("option_b", &OperationSpec::option_b, set_optional_int, push_optional_int);
    b.add_member("index", &OperationSpec::index, set_optional_index, push_optional_index);
    b.add_member("option_c", &OperationSpec::option_c, set_optional_int, push_optional_int);
    b.add_member("switch_a", &OperationSpec::switch_a, set_optional_bool, push_optional_bool);
    b.add_member("switch_b", &OperationSpec::switch_b, set_optional_bool, push_optional_bool);
}
const LuaMethod kMethods[] = {{"make_payload", make_payload}, {"take_payload", take_payload}};
// The classes and the enum whose descriptors the converters above use.
LuaBoundClass* const kPrerequisites[] = {&g_byte_buffer_class, &g_file_location_class, &g_service_text_mode_enum,
                                         &g_service_environment_class};
const LuaClassSpec kOperationSpecClass{.name = "OperationSpec",
                                       .bound = &g_operation_spec_class,
                                       .alignment = 8,
                                       .size_of = lua_size_of<OperationSpec>,
                                       .construct = construct,
                                       .destruct = destruct,
                                       .methods = kMethods,
                                       .members = members,
                                       .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kOperationSpecClass);

}  // namespace
