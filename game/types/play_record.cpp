// The play record, its window value and the play record list: script classes and the visitor
// stream of a record (fixed field order, the time coded against the channel's reference time).
#include <cstring>
#include <new>

#include "game/state/visitor.h"
#include "game/types/play_enums.h"
#include "game/types/play_records.h"
#include "script/binding/heap.h"
#include "script/binding/member_kinds.h"
#include "script/binding/name_handle.h"

namespace {
constexpr uint64_t kRange32 = 0x100000000ull;
constexpr int64_t kTimeHalfSpan = 8388607;        // d + this lies in [0, 16,777,214) when near
constexpr uint64_t kTimeNearBound = 16777214;
// Adding 2^63 maps the signed range onto the unsigned one in order: the lowest time becomes 0 and
// time 0 becomes 2^63.
constexpr uint64_t kTimeFarBias = 0x8000000000000000ull;
constexpr uint64_t kKeyBound = 0xFFFFFFFFFFFFFFFFull;

// A 32-bit word (a float's bits unchanged) with range 2^32.
template <typename T>
void visit_word(Visitor* v, T* field) {
    // The helper moves exactly four bytes with memcpy, which keeps a float's bit pattern,
    // including that of a NaN, and avoids aliasing trouble.
    static_assert(sizeof(T) == 4);
    uint32_t bits;
    std::memcpy(&bits, field, 4);
    uint64_t x = bits;
    // The visitor may replace x, so the word is stored back afterwards. The same code then serves
    // both reading and writing.
    v->visit_u64(&x, kRange32);
    bits = static_cast<uint32_t>(x);
    std::memcpy(field, &bits, 4);
}
// A signed word as value + 2^31, range 2^32.
void visit_signed(Visitor* v, int32_t* field) {
    // Widening to 64 bits before adding the offset avoids signed overflow. A value of -1 is coded
    // as 2147483647 and 0 as 2147483648.
    uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(*field) + 0x80000000ll);
    v->visit_u64(&x, kRange32);
    *field = static_cast<int32_t>(static_cast<int64_t>(x & 0xFFFFFFFFull) - 0x80000000ll);
}
}  // namespace

// The order of these four words is part of the record's stream layout, so reader and writer must
// agree on it.
void PlayWindow::visit(Visitor* visitor) {
    visit_word(visitor, &start);
    visit_word(visitor, &end);
    visit_word(visitor, &scale);
    visit_signed(visitor, &code);
}

// Overwrites the record without releasing anything, so it is meant for raw memory or a record
// whose names are already released. Each name then holds its own reference to the pool's empty
// string, not a null handle.
void PlayRecord::init(PlayRecord* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->first_name = name_add_ref(StringPool::instance().empty());
    r->second_name = name_add_ref(StringPool::instance().empty());
}

// Gives up the record's two name references. Follow it with init, or with new handles as copy
// does, before the record is used again.
void PlayRecord::release_names(PlayRecord* r) {
    name_release_and_clear(r->first_name);
    name_release_and_clear(r->second_name);
}

// The destination must already be initialised, because its old names are released here.
void PlayRecord::copy(PlayRecord* to, const PlayRecord* from) {
    if (to == from) return;
    // The new references are taken before the old ones are dropped, so a name shared by both
    // records cannot reach a count of zero in between.
    NameHandle* a = name_add_ref(from->first_name);
    NameHandle* b = name_add_ref(from->second_name);
    release_names(to);
    // This overwrites the destination's handles, which is why they had to be released first. The
    // two counted handles are stored right after it.
    std::memcpy(static_cast<void*>(to), from, sizeof *to);
    to->first_name = a;
    to->second_name = b;
}

// Runs the same sequence of calls for reading and writing. Moving, adding or removing a call
// changes the stream layout for both sides.
void PlayRecord::visit(PlayRecord* r, Visitor* v) {
    NameHandle* empty = StringPool::instance().empty();
    v->visit_name(&r->first_name, empty);
    visit_word(v, &r->first_point[0]);
    visit_word(v, &r->first_point[1]);
    visit_word(v, &r->second_point[0]);
    visit_word(v, &r->second_point[1]);
    visit_word(v, &r->value_a);
    visit_word(v, &r->value_b);
    v->visit_name(&r->second_name, empty);
    visit_word(v, &r->value_c);
    visit_word(v, &r->value_d);
    // Range 5 admits the kinds 0 to 4 of PlayKind.
    r->kind = static_cast<uint8_t>(v->visit_ranged(r->kind, 5, nullptr));
    v->visit_raw(r->vector_a, 16);
    visit_signed(v, &r->count_a);
    visit_signed(v, &r->count_b);

    // The time against the channel's reference (0 without one).
    int64_t reference = 0;
    // Reader and writer must see the same reference: the equal and near forms store only the
    // relation to it, so a different one shifts the decoded time.
    if (!v->reference_time(kPlayTimeChannel, &reference)) reference = 0;
    const int64_t t = r->time;
    int64_t decoded;
    // The branch follows the value the visitor returns, not the local comparison. When reading,
    // r->time still holds old content and the stream decides which form comes next.
    if (v->visit_ranged(t == reference ? 1 : 0, 2, nullptr)) {
        decoded = reference;
    } else {
        // Subtracting as unsigned lets the difference wrap, where signed subtraction could
        // overflow. The addition that decodes wraps the same way, so the original time comes back.
        const int64_t d = static_cast<int64_t>(static_cast<uint64_t>(t) - static_cast<uint64_t>(reference));
        const bool near = d >= -kTimeHalfSpan && d <= kTimeHalfSpan - 1;
        if (v->visit_ranged(near ? 1 : 0, 2, nullptr)) {
            // With reference 1000 and time 1500, d is 500 and x is 8389107; decoding gives 1000 +
            // 8389107 - 8388607 = 1500. The 0 is a placeholder for a reader whose old time is not
            // near, and the visitor supplies the real value.
            uint64_t x = near ? static_cast<uint64_t>(d + kTimeHalfSpan) : 0;
            v->visit_u64(&x, kTimeNearBound);
            decoded = static_cast<int64_t>(static_cast<uint64_t>(reference) + x - static_cast<uint64_t>(kTimeHalfSpan));
        } else {
            // The far form stores the time itself and does not depend on the reference.
            uint64_t x = static_cast<uint64_t>(t) + kTimeFarBias;
            // All 64-bit patterns can occur here, and their number, 2^64, would not fit in the
            // range argument.
            v->visit_u64(&x, 0);
            decoded = static_cast<int64_t>(x - kTimeFarBias);
        }
    }
    // A writing pass leaves the stored time untouched.
    if (!v->writing()) r->time = decoded;

    v->visit_raw(r->vector_b, 16);
    v->visit_raw(r->vector_c, 16);
    r->window.visit(v);
    v->visit_raw(r->vector_d, 16);
    v->visit_raw(r->vector_e, 16);
    visit_word(v, &r->value_e);
    visit_word(v, &r->value_f);
    v->visit_raw(r->vector_f, 16);
    visit_word(v, &r->value_g);
    visit_word(v, &r->value_h);
    v->visit_u64(&r->key, kKeyBound);
    // Any nonzero flag is coded as 1, and the field itself is normalised to 0 or 1 in both
    // directions.
    r->flag = v->visit_ranged(r->flag ? 1 : 0, 2, nullptr) > 0 ? 1 : 0;
    // The full byte range is coded, so values beyond the three that PlayEnumK names also pass
    // through unchanged.
    r->code = static_cast<uint8_t>(v->visit_ranged(r->code, 256, nullptr));
}

// ---- PlayRecordList -----------------------------------------------------------------------

namespace {
// One number shared by all lists; it reads 0 until set_type_number is called.
int32_t g_play_record_list_type_number = 0;
// The interned type name, made at start-up (24 characters).
const Name kPlayRecordListName{"play_record_list_objects"};
}  // namespace

// Slots start as zero bytes and own no names. A slot becomes a proper record only when add
// initialises it.
PlayRecordList::PlayRecordList() { std::memset(static_cast<void*>(items), 0, sizeof items); }

PlayRecordList::~PlayRecordList() { clear(); }

// Returns a pointer into the list's own array, or null once count reaches capacity. The caller
// does not own the record and must not free it.
PlayRecord* PlayRecordList::add() {
    if (count >= capacity) return nullptr;
    PlayRecord* r = &items[count++];
    PlayRecord::init(r);
    return r;
}

// Only slots below count hold name references, so only those are released and zeroed. A pointer
// obtained from add before this call then refers to an emptied slot, which a later add may hand
// out again.
void PlayRecordList::clear() {
    for (int32_t i = count - 1; i >= 0; --i) {
        PlayRecord::release_names(&items[i]);
        std::memset(static_cast<void*>(&items[i]), 0, sizeof items[i]);
    }
    count = 0;
}

// Pass true only for a list whose block came from engine_heap. With false the destructor runs and
// the memory stays with whoever provided it.
void PlayRecordList::destroy(PlayRecordList* list, bool free_block) {
    list->~PlayRecordList();
    if (free_block) engine_heap().free(list);
}

int32_t PlayRecordList::type_number() { return g_play_record_list_type_number; }
void PlayRecordList::set_type_number(int32_t n) { g_play_record_list_type_number = n; }
// Adds a reference for the caller, who has to release it.
NameHandle* PlayRecordList::type_name() { return name_add_ref(kPlayRecordListName.get()); }

// ---- Script classes -----------------------------------------------------------------------

LuaBoundClass g_play_window_class;
LuaBoundClass g_play_record_class;
LuaBoundClass g_play_record_list_class;

namespace {

void window_members(LuaClassBuilder& b) {
    b.field("start", &PlayWindow::start);
    b.field("end", &PlayWindow::end);
    b.field("scale", &PlayWindow::scale);
    b.field("code", &PlayWindow::code);
}
void construct_window(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<PlayWindow*>(object) = PlayWindow::make_default();
}

// Script storage arrives uninitialised as far as the record is concerned, which suits init because
// it releases nothing.
void construct_record(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlayRecord::init(static_cast<PlayRecord*>(object));
}
void default_record(uintptr_t, void* object) { PlayRecord::init(static_cast<PlayRecord*>(object)); }
// The names are the only members that need releasing; the remaining fields are plain data.
void destruct_record(LuaClassDescriptor*, void* object) { PlayRecord::release_names(static_cast<PlayRecord*>(object)); }

void record_members(LuaClassBuilder& b) {
    using R = PlayRecord;
    b.field("first_name", &R::first_name);
    member_kinds::add_vec2_field(b, offsetof(R, first_point), "first_point");
    member_kinds::add_vec2_field(b, offsetof(R, second_point), "second_point");
    b.field("value_a", &R::value_a);
    b.field("value_b", &R::value_b);
    b.field("second_name", &R::second_name);
    b.field("value_c", &R::value_c);
    b.field("value_d", &R::value_d);
    // Uses the same PlayKind class as PlayOptions, so both types share one set of kind names.
    member_kinds::add_class_field<g_play_kind_class>(b, offsetof(R, kind), "kind");
    b.add_value_field_b("vector_a", offsetof(R, vector_a));
    b.field("count_a", &R::count_a);
    b.field("count_b", &R::count_b);
    member_kinds::add_value8_field(b, offsetof(R, time), "time");
    b.add_value_field_b("vector_b", offsetof(R, vector_b));
    b.add_value_field_b("vector_c", offsetof(R, vector_c));
    member_kinds::add_class_field<g_play_window_class>(b, offsetof(R, window), "window");
    b.add_value_field_b("vector_d", offsetof(R, vector_d));
    b.add_value_field_b("vector_e", offsetof(R, vector_e));
    b.field("value_e", &R::value_e);
    b.field("value_f", &R::value_f);
    b.add_value_field_b("vector_f", offsetof(R, vector_f));
    b.field("count_c", &R::count_c);
    b.field("value_g", &R::value_g);
    b.field("value_h", &R::value_h);
    member_kinds::add_value_field_f(b, offsetof(R, key), "key");
    b.add_bool_field("flag", offsetof(R, flag));
    // The byte is shown to scripts through PlayEnumK, which has no push function of its own and is
    // read unsigned.
    member_kinds::add_class_field<g_play_enum_k_class>(b, offsetof(R, code), "code");
}

PlayRecord* record_arg(lua_State* L, int arg) {
    return static_cast<PlayRecord*>(LuaBinding::to_native(L, &g_play_record_class.descriptor, arg, nullptr));
}
// Copies argument 2 into argument 1 and does nothing if either fails to convert. PlayRecord::copy
// itself handles the same record being passed twice.
int record_copy_from(lua_State* L) {
    PlayRecord* a = record_arg(L, 1);
    const PlayRecord* b = record_arg(L, 2);
    if (a && b) PlayRecord::copy(a, b);
    return 0;
}
int record_clear(lua_State* L) {
    if (PlayRecord* a = record_arg(L, 1)) {
        // The release has to come first, because init zeroes the handles and their references
        // would otherwise be lost.
        PlayRecord::release_names(a);
        PlayRecord::init(a);
    }
    return 0;
}

// Builds the list in place in the storage handed over by the binding. The matching destruct passes
// false so that this storage is not freed here.
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlayRecordList(); }
void destruct_list(LuaClassDescriptor*, void* object) { PlayRecordList::destroy(static_cast<PlayRecordList*>(object), false); }
PlayRecordList* list_arg(lua_State* L) {
    return static_cast<PlayRecordList*>(LuaBinding::to_native(L, &g_play_record_list_class.descriptor, 1, nullptr));
}
// Reports 0 when the argument is not a list.
int list_count(lua_State* L) {
    const PlayRecordList* list = list_arg(L);
    lua_pushinteger(L, list ? list->count : 0);
    return 1;
}
int list_clear(lua_State* L) {
    if (PlayRecordList* list = list_arg(L)) list->clear();
    return 0;
}
// A reference to the new element (it lives inside the list); nil when the list is full.
int list_add(lua_State* L) {
    PlayRecordList* list = list_arg(L);
    PlayRecord* r = list ? list->add() : nullptr;
    return LuaBinding::push_object(L, &g_play_record_class.descriptor, r);
}

// A window is four plain words, so its spec needs no destruct hook.
const LuaClassSpec kWindowSpec = lua_value_class<PlayWindow>(
    {.name = "PlayWindow",
     .bound = &g_play_window_class,
     .alignment = 4,
     .construct = construct_window,
     .value_size = sizeof(PlayWindow),
     .members = window_members});
const LuaMethod kRecordMethods[] = {{"copy_from", record_copy_from}, {"clear", record_clear}};
// These include the kind, window and code classes that record_members attaches to its fields.
LuaBoundClass* const kRecordPrerequisites[] = {&g_play_kind_class, &g_play_window_class, &g_play_enum_k_class,
                                               &g_float2_value_class, &g_float4_value_class, &g_int64_value_class,
                                               &g_packed_key64_class};
// Unlike PlayOptions this spec has a destruct hook, because each record holds two counted names.
const LuaClassSpec kRecordSpec{.name = "PlayRecord",
                               .bound = &g_play_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<PlayRecord>,
                               .construct = construct_record,
                               .destruct = destruct_record,
                               .init_default = default_record,
                               .methods = kRecordMethods,
                               .members = record_members,
                               .prerequisites = kRecordPrerequisites,
                               .size_method = true};
const LuaMethod kListMethods[] = {{"count", list_count}, {"clear", list_clear}, {"add", list_add}};
// The add method pushes its result through the PlayRecord descriptor, so the list depends on that
// class.
LuaBoundClass* const kListPrerequisites[] = {&g_play_record_class};
const LuaClassSpec kListSpec{.name = "PlayRecordList",
                             .bound = &g_play_record_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<PlayRecordList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .prerequisites = kListPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kWindowSpec);
LUA_REGISTER_CLASS(kRecordSpec);
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
