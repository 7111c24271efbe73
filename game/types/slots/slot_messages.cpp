// The slot pair messages: visiting, applying, and their script classes.
#include "game/types/slots/slot_messages.h"

#include <cstring>

#include "game/ai/pair_stats/pair_values_script.h"
#include "script/binding/instance_identity.h"
#include "script/binding/value_classes.h"
#include "script/hosting/entity_world.h"

namespace {
// Carries changes to the world's slot pair as messages. Each message has a visit, which passes its
// fields through a Visitor in a fixed order and takes back what the visitor yields, and an apply,
// which writes the fields into the slot pair record. Scripts can build the three message types and
// apply them at once through the shared WorldMessage base class. The numbers below hold one kind
// number per message type for the whole process; they are 0 until set_kind_number is called.
int32_t g_update_kind_number = 0;
int32_t g_phase_kind_number = 0;
int32_t g_side_kind_number = 0;
// 2^31, added to move the int32 range onto 0 to 2^32 - 1 for visitors that take unsigned values.
constexpr uint64_t kBias32 = 0x80000000ull;
constexpr uint64_t kRange32 = 0x100000000ull;
// Added to a time difference so that small negative differences become non-negative before they
// are sent.
constexpr int64_t kTimeHalfSpan = 0x7FFFFF;           // 8,388,607
constexpr uint64_t kTimeShortLast = 16777213;         // the largest difference sent in 24 bits
// A count, not a maximum: it has to stay one above kTimeShortLast, or the largest short difference
// would fall outside the range.
constexpr uint64_t kTimeShortBound = 0xFFFFFE;        // 16,777,214 values
}  // namespace

SlotPair* world_slot_pair(EntityWorld* world) {
    return static_cast<SlotPair*>(
        world_record(world, kSlotPairRecordName, static_cast<int32_t>(sizeof(SlotPair)), &g_slot_pair_class.descriptor));
}

// Creates the table and inserts the record at key 0, then resets it, so callers get a pair in its
// starting state. Returns null when the table or the record cannot be made.
SlotPair* add_world_slot_pair(EntityWorld* world) {
    ComponentTable* t = world->add_table(NameArg(kSlotPairRecordName), alignof(SlotPair), sizeof(SlotPair), 1);
    if (!t) return nullptr;
    auto* p = static_cast<SlotPair*>(t->insert(0));
    if (p) p->reset();
    return p;
}

// Sends the field as an unsigned number and returns what the visitor left there, shifted back.
// INT32_MIN travels as 0, -1 as 0x7FFFFFFF, 0 as 0x80000000 and INT32_MAX as 0xFFFFFFFF. The sum
// is formed in 64 bits, where it cannot overflow.
int32_t visit_biased_int32(Visitor* visitor, int32_t field) {
    uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(field) + static_cast<int64_t>(kBias32));
    visitor->visit_u64(&v, kRange32);
    return static_cast<int32_t>(static_cast<int64_t>(v & 0xFFFFFFFFull) - static_cast<int64_t>(kBias32));
}

// Three forms, each announced by a yes/no value: equal to the reference r, a short difference from
// it, or the full time. The branches follow the visitor's answer, not the local comparison, so a
// visitor that supplies values can steer the path. Both ends need the same r, since the first two
// forms have meaning only relative to it.
int64_t visit_time_against(Visitor* visitor, int64_t time, int64_t r) {
    if (visitor->visit_ranged(time == r ? 1 : 0, 2, nullptr)) return r;
    // Unsigned arithmetic wraps instead of overflowing, so times far apart give a large d and take
    // the full form. With r = 1000 and time = 990, d is 8388597 and is sent short; the short form
    // covers differences from -8388607 to 8388606.
    uint64_t d = static_cast<uint64_t>(time) - static_cast<uint64_t>(r) + static_cast<uint64_t>(kTimeHalfSpan);
    if (visitor->visit_ranged(d <= kTimeShortLast ? 1 : 0, 2, nullptr)) {
        visitor->visit_u64(&d, kTimeShortBound);
        return static_cast<int64_t>(static_cast<uint64_t>(r) + d - static_cast<uint64_t>(kTimeHalfSpan));
    }
    // Adding 2^63 maps the signed range onto the unsigned one in order, the 64-bit counterpart of
    // the 32-bit bias; the same amount is taken off again below.
    uint64_t full = static_cast<uint64_t>(time) + 0x8000000000000000ull;
    visitor->visit_u64(&full, 0);
    return static_cast<int64_t>(full - 0x8000000000000000ull);
}

// ---- SlotUpdateMessage -----------------------------------------------------------------------

NameHandle* SlotUpdateMessage::kind_name() const { return StringPool::instance().intern("slot_update_message"); }
int32_t SlotUpdateMessage::kind_number() { return g_update_kind_number; }
void SlotUpdateMessage::set_kind_number(int32_t n) { g_update_kind_number = n; }

// The order of these calls is the order of the values in the visited data, so moving one changes
// the format. Flags are reduced to 0 or 1 on the way in and on the way out.
void SlotUpdateMessage::visit(Visitor* visitor) {
    slot = visit_biased_int32(visitor, slot);
    mode = visit_biased_int32(visitor, mode);
    target = visit_biased_int32(visitor, target);
    flag_b = visitor->visit_ranged(flag_b ? 1 : 0, 2, nullptr) ? 1 : 0;
    flag_a = visitor->visit_ranged(flag_a ? 1 : 0, 2, nullptr) ? 1 : 0;
    // The float travels as its raw 32 bits, not as a converted number, so negative zero,
    // infinities and NaN patterns are kept exactly.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint64_t v = bits;
    visitor->visit_u64(&v, kRange32);
    bits = static_cast<uint32_t>(v);
    std::memcpy(&value, &bits, 4);
}

// Has two independent effects: writing one slot of the pair, and appending an event to a script
// list. A missing pair or an invalid slot skips the first but not the second, so the event is no
// proof that a slot changed.
void SlotUpdateMessage::apply(int64_t time, EntityWorld* world, lua_State* L, int events_index) {
    SlotPair* pair = world_slot_pair(world);
    // Visiting can bring in any int32 as the slot, so it is checked before it is used as an index.
    if (pair && SlotPair::valid(slot)) {
        SlotPairEntry& e = pair->slots[slot];
        e.mode = mode;
        pair->set_target(slot, target);
        e.flag_b = flag_b;
        e.flag_a = flag_a;
        e.value = value;
    }
    if (!L || events_index == 0) return;
    const int top = lua_gettop(L);
    // Made absolute before anything is pushed; a negative index would point to a different value
    // once the event table is on the stack.
    const int list = lua_absindex_compat(L, events_index);
    if (lua_istable(L, list)) {
        lua_createtable(L, 0, 10);
        lua_pushstring(L, kSlotEventKind);
        lua_setfield(L, -2, "kind");
        // Uses the int64 value class so that large times stay exact, which a Lua number held as a
        // double would not guarantee.
        const Int64Value t{time};
        g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &t);
        lua_setfield(L, -2, "time");
        // Appends after the current last element and pops the event; a list with 3 entries gets it
        // at index 4.
        lua_rawseti(L, list, static_cast<int>(lua_objlen(L, list)) + 1);
    }
    // Restores the caller's stack height whether or not the list was a table.
    lua_settop(L, top);
}

// ---- SlotPhaseMessage ------------------------------------------------------------------------

NameHandle* SlotPhaseMessage::kind_name() const { return StringPool::instance().intern("slot_phase_message"); }
int32_t SlotPhaseMessage::kind_number() { return g_phase_kind_number; }
void SlotPhaseMessage::set_kind_number(int32_t n) { g_phase_kind_number = n; }

void SlotPhaseMessage::visit(Visitor* visitor) {
    phase_0 = visit_biased_int32(visitor, phase_0);
    phase_1 = visit_biased_int32(visitor, phase_1);
    auto* history = dynamic_cast<HistoryVisitor*>(visitor);
    int64_t r = 0;
    // The reference is the history's last value under kSlotTimeKey. Without a history visitor, or
    // with no such value yet, it is 0, so times near zero still get the short form.
    if (history && !history->last_value(kSlotTimeKey, &r)) r = 0;
    const int64_t visited = visit_time_against(visitor, time, r);
    // With a history visitor whose flag_word is not zero, the value is visited but the message
    // keeps its own time. The two phases are assigned in either case.
    if (!history || history->flag_word == 0) time = visited;
}

// Stamps both slots with the time carried in the message; the apply time passed by the caller is
// not used. Does nothing when the world has no slot pair.
void SlotPhaseMessage::apply(int64_t, EntityWorld* world, lua_State*, int) {
    SlotPair* pair = world_slot_pair(world);
    if (!pair) return;
    pair->slots[0].phase = phase_0;
    pair->slots[1].phase = phase_1;
    pair->slots[0].time = pair->slots[1].time = time;
}

// ---- SlotSideMessage -------------------------------------------------------------------------

NameHandle* SlotSideMessage::kind_name() const { return StringPool::instance().intern("slot_side_message"); }
int32_t SlotSideMessage::kind_number() { return g_side_kind_number; }
void SlotSideMessage::set_kind_number(int32_t n) { g_side_kind_number = n; }

void SlotSideMessage::visit(Visitor* visitor) {
    side_a_0 = visit_biased_int32(visitor, side_a_0);
    side_a_1 = visit_biased_int32(visitor, side_a_1);
    side_c_0 = visit_biased_int32(visitor, side_c_0);
    side_c_1 = visit_biased_int32(visitor, side_c_1);
}

// Overwrites side_a and side_c of both slots together and leaves the rest of the pair alone. The
// sides are stored as they came, without a range check.
void SlotSideMessage::apply(int64_t, EntityWorld* world, lua_State*, int) {
    SlotPair* pair = world_slot_pair(world);
    if (!pair) return;
    pair->slots[0].side_a = side_a_0;
    pair->slots[1].side_a = side_a_1;
    pair->slots[0].side_c = side_c_0;
    pair->slots[1].side_c = side_c_1;
}

// ---- Script classes --------------------------------------------------------------------------

LuaBoundClass g_world_message_class;
LuaBoundClass g_slot_update_message_class;
LuaBoundClass g_slot_phase_message_class;
LuaBoundClass g_slot_side_message_class;

namespace {

// (message, world, time [, events list]): applies the message now.
int message_apply(lua_State* L) {
    auto* m = static_cast<WorldMessage*>(LuaBinding::to_native(L, &g_world_message_class.descriptor, 1, nullptr));
    auto* world = lua_world_arg(L, 2, JobValueUse::kWrite);  // the message writes the world's tables
    // A missing time counts as 0. The events list is optional as well: anything but a table in
    // argument 4 is passed on as index 0, which means no event is recorded.
    const int64_t t = lua_isnoneornil(L, 3) ? 0 : lua_check_int64(L, 3);
    if (m) m->apply(t, world, L, lua_istable(L, 4) ? 4 : 0);
    return 0;
}
const LuaMethod kMessageMethods[] = {{"apply", message_apply}};
const LuaClassSpec kMessageSpec{.name = "WorldMessage", .bound = &g_world_message_class,
                                .storage = kLuaStorageFrameworkRef, .alignment = 8, .methods = kMessageMethods};
LUA_REGISTER_CLASS(kMessageSpec);

int32_t enum_arg(lua_State* L, int arg, LuaBoundClass& e, int32_t limit) {
    return enum_or_int_arg(L, arg, e, limit, "enumeration value expected");
}

// All arguments are converted before the message is built, so a script error leaves no half-made
// object. The order is slot, mode, target, flag_b, flag_a, value, with flag_b first. The flags
// follow Lua truth: nil and false are false, while 0 counts as true.
void construct_update(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const int32_t s = enum_arg(L, first, g_slot_index_enum, 2);
    const int32_t m = enum_arg(L, first + 1, g_slot_mode_enum, kSlotModeCount);
    const int32_t t = lua_check_int32(L, first + 2);
    const bool b = lua_toboolean(L, first + 3);
    const bool a = lua_toboolean(L, first + 4);
    const float v = static_cast<float>(luaL_checknumber(L, first + 5));
    (new (object) SlotUpdateMessage(s, m, t, b, a, v))->script_owned = true;
}
// Takes the two phases, slot 0 first, then the time both slots will share, read as a 64-bit
// integer.
void construct_phase(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const int32_t p0 = enum_arg(L, first, g_slot_phase_enum, kSlotPhaseCount);
    const int32_t p1 = enum_arg(L, first + 1, g_slot_phase_enum, kSlotPhaseCount);
    const int64_t t = lua_check_int64(L, first + 2);
    (new (object) SlotPhaseMessage(p0, p1, t))->script_owned = true;
}
void construct_side(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = side_ref_arg(L, first + i);
    (new (object) SlotSideMessage(v[0], v[1], v[2], v[3]))->script_owned = true;
}

// Read-only members: a script sets a message's content when constructing it, not by assigning to
// these fields later.
void update_members(LuaClassBuilder& b) {
    b.field_readonly("mode", &SlotUpdateMessage::mode);
    b.field_readonly("target", &SlotUpdateMessage::target);
    b.add_bool_field_readonly("flag_b", offsetof(SlotUpdateMessage, flag_b));
    b.add_bool_field_readonly("flag_a", offsetof(SlotUpdateMessage, flag_a));
    b.field_readonly("value", &SlotUpdateMessage::value);
}
void phase_members(LuaClassBuilder& b) {
    b.field_readonly("phase_0", &SlotPhaseMessage::phase_0);
    b.field_readonly("phase_1", &SlotPhaseMessage::phase_1);
}
void side_members(LuaClassBuilder& b) {
    b.field_readonly("side_a_0", &SlotSideMessage::side_a_0);
    b.field_readonly("side_c_0", &SlotSideMessage::side_c_0);
    b.field_readonly("side_a_1", &SlotSideMessage::side_a_1);
    b.field_readonly("side_c_1", &SlotSideMessage::side_c_1);
}

LuaBoundClass* const kMessagePrerequisites[] = {&g_slot_index_enum, &g_slot_mode_enum, &g_slot_phase_enum,
                                                &g_side_ref_enum, &g_int64_value_class, &g_entity_world_class};

// Common description of the message classes. The WorldMessage base gives them its apply method,
// and the identity is read from the instance, so an object met through the base can be matched to
// its own class. The argument count must equal what the construct function reads from the stack:
// 6, 3 and 4 below.
template <typename T>
constexpr LuaClassSpec message_spec(const char* name, LuaBoundClass* bound, LuaConstruct construct, int32_t args,
                                    void (*members)(LuaClassBuilder&)) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = &g_world_message_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = 0,
                        .construct = construct,
                        .ctor_arg_count = args,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = lua_instance_identity<T>,
                        .members = members,
                        .prerequisites = kMessagePrerequisites};
}
const LuaClassSpec kUpdateSpec =
    message_spec<SlotUpdateMessage>("SlotUpdateMessage", &g_slot_update_message_class, construct_update, 6, update_members);
const LuaClassSpec kPhaseSpec =
    message_spec<SlotPhaseMessage>("SlotPhaseMessage", &g_slot_phase_message_class, construct_phase, 3, phase_members);
const LuaClassSpec kSideSpec =
    message_spec<SlotSideMessage>("SlotSideMessage", &g_slot_side_message_class, construct_side, 4, side_members);
LUA_REGISTER_CLASS(kUpdateSpec);
LUA_REGISTER_CLASS(kPhaseSpec);
LUA_REGISTER_CLASS(kSideSpec);

}  // namespace
