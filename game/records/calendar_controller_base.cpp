/*
 * Supplies the default behaviour that derived controllers build on, plus their saved form and
 * script view. The saved form has two halves under one layout name: a part with the word, buffer
 * and level, and the five nested dual lists. Declaring, writing and reading go through both halves
 * in the same order and find fields by shared names. The layout must be declared before a write or
 * read has any effect, because a missing one is skipped silently. Setup, period, key and resource
 * operations mostly just record what they were given.
 */
#include "game/records/calendar_controller_base.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "records/layouts/counted_arrays.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/lua_class.h"
#include "script/binding/instance_identity.h"

const int32_t CalendarControllerBase::kSetupGlobal = 1;

namespace {

// These names are part of the saved form: fields are looked up by them, so renaming one cuts the
// link to layouts that already carry the old name.
constexpr const char* kWordField = "word";
constexpr const char* kBufferField = "buffer";
constexpr const char* kLevelField = "level";
constexpr const char* kListsField = "lists";
constexpr const char* kFirstField = "first";
constexpr const char* kSecondField = "second";

void copy_bounded(char* out, size_t capacity, const char* text) {
    // Clearing the whole array first and copying at most capacity - 1 characters guarantees a
    // terminator even for text that is too long. Null text leaves an empty string.
    std::memset(out, 0, capacity);
    if (text) std::strncpy(out, text, capacity - 1);
}

// A counted byte array of at most `capacity` bytes from a growable buffer.
void write_byte_array(SchemaContext& ctx, const char* name, const DynArray<1>& bytes, uint16_t capacity) {
    // Bytes past the capacity are dropped: a buffer of 300 with capacity 192 is saved as 192.
    const uint16_t n = static_cast<uint16_t>(bytes.count < capacity ? bytes.count : capacity);
    // The count is written even when it is 0, since the reader relies on it to know that no bytes
    // follow.
    CountedArray::write_count(ctx, NameArg(name), n);
    if (n == 0) return;
    // The element name is a temporary string whose characters live only until this full expression
    // ends, so the pointer must not be kept in a NameArg variable beyond the call.
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, static_cast<const uint8_t*>(bytes.data),
                             NameArg(counted_array_element_name(NameArg(name)).c_str()), n);
}
// The stored bytes replace the buffer's; a buffer that cannot grow stays empty.
void read_byte_array(SchemaContext& ctx, const char* name, DynArray<1>& bytes, uint16_t capacity) {
    const uint16_t stored = CountedArray::read_count(ctx, NameArg(name));
    // The stored count comes from the blob and may exceed what this buffer is meant to hold, so it
    // is limited before it sizes the reservation and the read.
    const uint16_t n = stored < capacity ? stored : capacity;
    // Emptied before the early return, so that a stored count of 0 or a failed reservation does
    // not leave the previous contents looking current.
    bytes.count = 0;
    if (n == 0 || (bytes.capacity < n && !bytes.reserve(n))) return;
    std::memset(bytes.data, 0, n);
    RecordField::read_bytes(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, static_cast<uint8_t*>(bytes.data),
                            NameArg(counted_array_element_name(NameArg(name)).c_str()), n);
    // Set last, once the bytes are in place.
    bytes.count = n;
}

}  // namespace

// The declared capacity must stay equal to the limit that write and read pass, or the counts would
// no longer fit the declared arrays.
void DualList192::declare(SchemaContext& ctx) {
    CountedArray::declare(ctx, NameArg(kFirstField), builtin_index(BuiltinLayout::Uint8), kSavedBytes);
    CountedArray::declare(ctx, NameArg(kSecondField), builtin_index(BuiltinLayout::Uint8), kSavedBytes);
}
void DualList192::write(SchemaContext& ctx) {
    const auto* list = static_cast<const DualList192*>(ctx.object);
    write_byte_array(ctx, kFirstField, list->first, kSavedBytes);
    write_byte_array(ctx, kSecondField, list->second, kSavedBytes);
}
void DualList192::read(SchemaContext& ctx) {
    auto* list = static_cast<DualList192*>(ctx.object);
    read_byte_array(ctx, kFirstField, list->first, kSavedBytes);
    read_byte_array(ctx, kSecondField, list->second, kSavedBytes);
}

int32_t ControllerDescription::mode_field() const {
    int32_t v;
    // The block is a plain byte array without int32 alignment, hence the copy. Offset 172 plus 4
    // bytes ends exactly at the block's 176.
    std::memcpy(&v, bytes + kModeField, 4);
    return v;
}
void ControllerDescription::set_mode_field(int32_t v) { std::memcpy(bytes + kModeField, &v, 4); }

// The last three arguments are ignored. The core and the dual lists initialise their own buffers,
// so only the tables held directly by the controller are initialised here.
CalendarControllerBase::CalendarControllerBase(int32_t type_code, int32_t version, int32_t, int32_t, int32_t)
    : type_code_(type_code), version_(version) {
    fixtures.init(-1);
    period.init(-1);
    scheduled.init(-1);
    players.init(-1);
    schedule.init(-1);
    ids.init(-1);
}

CalendarControllerBase::~CalendarControllerBase() {
    for (int32_t k = 4; k >= 0; --k) lists[k].release();
    core.destroy();
    fixtures.release();
    period.release();
    scheduled.release();
    players.release();
    schedule.release();
    ids.release();
}

int32_t CalendarControllerBase::setup_value(int32_t, int32_t, int32_t) { return setup_answer; }

const ControllerTeam* CalendarControllerBase::side_team(int32_t side) {
    // Any index other than 0 or 1 would fall outside the two teams, so callers must check for
    // null.
    return side == 0 || side == 1 ? &teams[side] : nullptr;
}

void CalendarControllerBase::setup_sides(int32_t a, int32_t b, int32_t c, void*, void*, void*, void*, const uint16_t*) {
    // A negative value goes through unchanged here; replacing it is left to overrides.
    setup_sides_base(a, b, c, &kSetupGlobal, setup_value(a, b, c));
}

void CalendarControllerBase::setup_sides_base(int32_t, int32_t, int32_t, const int32_t*, int32_t value) {
    applied_setup_value = value;
    ++setup_calls;
}

void CalendarControllerBase::assign_weights(int32_t, WeightState&) {}

namespace {
// Uses the codes given at construction, so type 56 with version 5 yields "Controller_56_5", the
// same name the derived class builds from its constants.
void own_layout_name(const CalendarControllerBase& c, char (&out)[PathString::kCapacity + 1]) {
    std::snprintf(out, sizeof out, CalendarControllerBase::kNameFormat, CalendarControllerBase::kLayoutBaseName,
                  c.type_code(), c.version());
}
}  // namespace

void CalendarControllerBase::declare_layout(RecordDatabase& db) {
    char name[PathString::kCapacity + 1];
    own_layout_name(*this, name);
    declare_named(db, name, type_code_, version_, 0, 0, 0);
}
void CalendarControllerBase::write(RecordDatabase& db, ByteBuffer& buffer, uint32_t offset) const {
    char name[PathString::kCapacity + 1];
    own_layout_name(*this, name);
    write_named(db, name, buffer, offset);
}
void CalendarControllerBase::read(RecordDatabase& db, const RecordBlob& blob, uint32_t offset) {
    char name[PathString::kCapacity + 1];
    own_layout_name(*this, name);
    read_named(db, name, blob, offset);
}

void CalendarControllerBase::declare_part(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, NameArg(kWordField), 1);
    CountedArray::declare(ctx, NameArg(kBufferField), builtin_index(BuiltinLayout::Uint8), Variant56Core::kSavedBytes);
    RecordField::add_u8(*ctx.layout, *ctx.db, NameArg(kLevelField), 1);
}
void CalendarControllerBase::write_part(SchemaContext& ctx) {
    const auto* c = static_cast<const CalendarControllerBase*>(ctx.object);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &c->core.word, NameArg(kWordField), 1);
    write_byte_array(ctx, kBufferField, c->core.buffer, Variant56Core::kSavedBytes);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &c->level, NameArg(kLevelField), 1);
}
void CalendarControllerBase::read_part(SchemaContext& ctx) {
    auto* c = static_cast<CalendarControllerBase*>(ctx.object);
    RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->core.word, NameArg(kWordField), 1);
    read_byte_array(ctx, kBufferField, c->core.buffer, Variant56Core::kSavedBytes);
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->level, NameArg(kLevelField));
}

void CalendarControllerBase::declare_named(RecordDatabase& db, const char* name, int32_t, int32_t, int32_t, int32_t,
                                           int32_t) const {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(NameArg(name), &existed);
    // A layout that already exists is left alone, which makes repeated declaration harmless and
    // keeps its fields from being added twice.
    if (!layout || existed) return;
    // Declaring describes the fields only, so the context carries no object, buffer or blob.
    SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
    declare_part(ctx);
    // The count 5 has to match the lists array here and in the nested write and read.
    SchemaBlob::declare_nested(ctx, NameArg(kListsField), DualList192::kLayoutName, DualList192::declare, 5);
}
void CalendarControllerBase::write_named(RecordDatabase& db, const char* name, ByteBuffer& buffer,
                                         uint32_t offset) const {
    RecordLayout* layout = db.find_layout(NameArg(name));
    if (!layout) return;
    // The context holds a mutable object pointer for reading too; the cast is only for that, as
    // write_part takes the object back as const.
    SchemaContext ctx{layout, &db, const_cast<CalendarControllerBase*>(this), &buffer, nullptr, offset, 0};
    write_part(ctx);
    SchemaBlob::write_nested(ctx, NameArg(kListsField), DualList192::kLayoutName, DualList192::write,
                             const_cast<DualList192*>(lists), sizeof(DualList192), 5);
}
void CalendarControllerBase::read_named(RecordDatabase& db, const char* name, const RecordBlob& blob, uint32_t offset) {
    RecordLayout* layout = db.find_layout(NameArg(name));
    // Without the layout the object keeps its present values, and the caller gets no sign of it.
    if (!layout) return;
    SchemaContext ctx{layout, &db, this, nullptr, &blob, offset, 0};
    read_part(ctx);
    SchemaBlob::read_nested(ctx, NameArg(kListsField), DualList192::kLayoutName, DualList192::read, lists,
                            sizeof(DualList192), 5);
}

void CalendarControllerBase::load_period(const char* name, const DynArray<4>&) {
    // The name is cut to 63 characters and the id list is ignored.
    copy_bounded(loaded_period, sizeof loaded_period, name);
}
void CalendarControllerBase::key_changed() {
    // The key is taken from the state record, so a caller must update state.key before calling
    // this.
    loaded_key = state.key;
    ++key_changes;
}
void CalendarControllerBase::start_period(const DynArray<4>& list) {
    ++period_starts;
    // Only the number of ids is remembered, not the ids themselves.
    started_with_ids = list.count;
}
// The mode is ignored, and mode_field of the result reads 0 until an override sets it.
void CalendarControllerBase::describe(ControllerDescription& out, int32_t) { std::memset(out.bytes, 0, sizeof out.bytes); }
// Open, save and drop each keep their latest path in their own slot, 0, 1 and 2, cut to 261
// characters; a new call replaces the previous path.
void CalendarControllerBase::open_resource(const char* path) { copy_bounded(resource_paths[0], sizeof resource_paths[0], path); }
void CalendarControllerBase::save_resource(const char* path) { copy_bounded(resource_paths[1], sizeof resource_paths[1], path); }
void CalendarControllerBase::drop_resource(const char* path) { copy_bounded(resource_paths[2], sizeof resource_paths[2], path); }
void CalendarControllerBase::fill_side_entry(SideEntry&) {}

SideState* CalendarControllerBase::side_state_of(int32_t id) {
    for (int32_t i = 0; i < kSideStateCount; ++i)
        if ((side_occupancy >> i & 1u) && side_states[i].id == id) return &side_states[i];
    return nullptr;
}

// The script class: read-only views shared by every derived controller. Scripts receive
// controllers from the engine and cannot construct them.
LuaBoundClass g_controller_base_class;

int push_controller(lua_State* L, CalendarControllerBase* controller) {
    if (!controller) {
        lua_pushnil(L);
        return 1;
    }
    // Reads the object's first word, the virtual table pointer in the common ABIs, as the identity
    // of its actual class. This depends on the controller being polymorphic with that pointer at
    // its start.
    LuaClassDescriptor* d = LuaBinding::descriptor_for_identity(*reinterpret_cast<const uintptr_t*>(controller));
    // A class with no registered descriptor is still usable from scripts, seen as the plain base.
    return LuaBinding::push_object(L, d ? d : &g_controller_base_class.descriptor, controller);
}

namespace {

CalendarControllerBase* controller_self(lua_State* L) {
    return lua_self<CalendarControllerBase>(L, g_controller_base_class);
}
int get_type_code(lua_State* L) {
    lua_pushinteger(L, controller_self(L)->type_code());
    return 1;
}
int get_version(lua_State* L) {
    lua_pushinteger(L, controller_self(L)->version());
    return 1;
}
int get_level(lua_State* L) {
    lua_pushinteger(L, controller_self(L)->level);
    return 1;
}
int get_fixture_count(lua_State* L) {
    lua_pushinteger(L, controller_self(L)->fixtures.count);
    return 1;
}
int get_scheduled_count(lua_State* L) {
    lua_pushinteger(L, controller_self(L)->scheduled.count);
    return 1;
}

// The null in each entry's last position is the absent setter, which is what makes the properties
// read-only.
constexpr LuaProperty kBaseProperties[] = {{"type_code", get_type_code, nullptr},
                                           {"version", get_version, nullptr},
                                           {"level", get_level, nullptr},
                                           {"fixture_count", get_fixture_count, nullptr},
                                           {"scheduled_count", get_scheduled_count, nullptr}};
const LuaClassSpec kControllerBaseSpec{.name = "ControllerBase",
                                       .bound = &g_controller_base_class,
                                       .alignment = 8,
                                       .identity = LuaTypeIdentity::kFromInstance,
                                       .read_identity = lua_instance_identity<CalendarControllerBase, 0, 0>,
                                       .properties = kBaseProperties};
LUA_REGISTER_CLASS(kControllerBaseSpec);

}  // namespace
