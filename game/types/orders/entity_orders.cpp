/*
 * Implements the life cycle of orders, the quantised values of move orders, the linked queue and
 * the script bindings. An order starts with no references; a queue node and a script value each
 * take one, and dropping the last one normally destroys the order. Nodes pass from create through
 * append and take_first to destroy, which gives the node's reference back. Scripts see orders
 * through push_order and read them with the getters below, while queues and sequences are built
 * directly in storage that the binding layer supplies.
 */
#include "game/types/orders/entity_orders.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/types/end_point_plan.h"
#include "game/types/orders/order_quantizers.h"
#include "game/state/visitor.h"
#include "script/binding/heap.h"
#include "script/binding/member_kinds.h"

namespace {
// Quantisers of the move order's buckets B and C.
const ValueQuantizer kBucketBQuantizer{0.0f, 1000.0f, 1.0f, 0};
const ValueQuantizer kBucketCQuantizer{0.0f, 100.0f, 0.5f, 0};
// Maps pi radians, half a turn, to 32768 steps, so a quarter turn is 16384.
constexpr double kHeadingScale = 32768.0 / 3.14159265358979323846;
constexpr float kAcosLow = -1.0f;

// acos only yields 0 to pi, so the sign of x selects the half of the circle. Clamping z keeps a
// slightly overlong vector, such as z = 1.0001, from producing NaN; a NaN z is treated as 1 and
// gives angle 0.
float signed_acos(float x, float z) {
    float c = z < kAcosLow ? kAcosLow : (z > 1.0f ? 1.0f : z);
    if (std::isnan(c)) c = 1.0f;
    const float a = std::acos(c);
    return x >= 0.0f ? -a : a;
}
}  // namespace

// The reference count stays 0 here: whoever keeps the order must call order_add_ref. name_b and
// name_c each take a reference to the empty name, which the destructor gives back; name_a stays
// null until it is set.
EntityOrder::EntityOrder(int32_t order_kind, EntityIndex actor, void* world, int64_t now) : kind(order_kind) {
    parameters.actor = actor;
    parameters.issued_time = now;
    parameters.world = world;
    parameters.extra_ref = -1;
    name_b = name_add_ref(g_empty_name);
    name_c = name_add_ref(g_empty_name);
}

EntityOrder::~EntityOrder() {
    // The registry reference is released only by the order that owns it; copy_parameters
    // duplicates the number but not the ownership flag, which prevents a second release.
    if (owns_extra_ref) LuaBinding::release_ref(script_calling_state(), &parameters.extra_ref);
    name_release(name_a);
    name_release(name_b);
    name_release(name_c);
}

// Unlike the setters for name_b and name_c, this one passes the name on as given, without
// substituting the empty name.
void EntityOrder::set_name_a(NameHandle* name) { name_assign(name_a, name); }

namespace {
void assign_or_default(NameHandle*& field, NameHandle* name) {
    name_assign(field, name && name->length() > 0 ? name : g_empty_name);
}
}  // namespace
void EntityOrder::set_name_b(NameHandle* name) { assign_or_default(name_b, name); }
void EntityOrder::set_name_c(NameHandle* name) { assign_or_default(name_c, name); }

// Memory comes from the engine heap at 16-byte alignment and must go back through the matching
// operator delete. A failed allocation throws, so a constructor does not run on null.
void* EntityOrder::operator new(size_t size) {
    void* p = engine_heap().allocate(size, 16);
    if (!p) throw std::bad_alloc();
    return p;
}
void EntityOrder::operator delete(void* memory) { engine_heap().free(memory); }

// Drops the reference that push_order took for the script value; the order may be destroyed during
// this call.
void EntityOrder::on_script_released() { order_release(this); }

// The sequence of visits defines the serialised layout, so reordering them changes the format.
// Each ranged value is replaced by what the visitor returns.
void EntityOrder::visit(Visitor* v) {
    v->visit_name(&name_a, g_empty_name);
    v->visit_name(&name_b, g_empty_name);
    v->visit_name(&name_c, g_empty_name);
    other_entity_present = static_cast<uint8_t>(v->visit_ranged(other_entity_present ? 1 : 0, 2, nullptr));
    // kNoEntity is itself a legal value, hence the range of kNoEntity + 1 values. Larger indexes
    // are folded to kNoEntity before the visit, and results outside the range are folded after it.
    const int32_t e = v->visit_ranged(other_entity > kNoEntity ? kNoEntity : other_entity, kNoEntity + 1, nullptr);
    other_entity = e < 0 || e > kNoEntity ? kNoEntity : static_cast<EntityIndex>(e);
    flag = static_cast<uint8_t>(v->visit_ranged(flag ? 1 : 0, 2, nullptr));
    second_flag = static_cast<uint8_t>(v->visit_ranged(second_flag ? 1 : 0, 2, nullptr));
}

void order_add_ref(EntityOrder* order) {
    if (!order) return;
    // The count is raised before the hook runs, so on_first_reference already sees 1. The hook
    // runs again if an order that refused release at 0 is referenced later.
    if (order->reference_count++ == 0) order->on_first_reference();
}

void order_release(EntityOrder* order) {
    // A release at count 0 is ignored, so the count cannot go negative. If may_release refuses,
    // the order stays alive with count 0.
    if (!order || order->reference_count <= 0) return;
    if (--order->reference_count == 0 && order->may_release()) order->destroy();
}

// Stores extra_ref without setting owns_extra_ref, so the destructor leaves the reference alone
// unless the creator sets that flag.
MoveOrder::MoveOrder(EntityIndex actor, void* world, const float target_point[2], int64_t now, int32_t extra_ref)
    : EntityOrder(kOrderKindMove, actor, world, now) {
    parameters.extra_ref = extra_ref;
    target[0] = target_point[0], target[1] = target_point[1];
}

// Null clears only the presence flag; the previous bucket number stays and must not be read while
// present is 0.
void MoveOrder::set_bucket_b(const float* value) {
    bucket_b.present = value ? 1 : 0;
    if (value) bucket_b.bucket = ValueQuantizer::bucket_of(*value, kBucketBQuantizer);
}
void MoveOrder::set_bucket_c(const float* value) {
    bucket_c.present = value ? 1 : 0;
    if (value) bucket_c.bucket = ValueQuantizer::bucket_of(*value, kBucketCQuantizer);
}

// Null marks the point absent but leaves the old coordinates in place, so readers must check
// second_point_present first.
void MoveOrder::set_point(const float* point) {
    second_point_present = point ? 1 : 0;
    if (point) second_point[0] = point[0], second_point[1] = point[1];
}

// For example, (1, 0) gives -pi/2 and so -16384, while (-1, 0) gives 16384. Straight back, (0,
// -1), scales to -32768 and is stored as -32767.
int16_t heading_from_aim(float x, float z) {
    const double h = static_cast<double>(signed_acos(x, z)) * kHeadingScale;
    int32_t v = static_cast<int32_t>(h);
    // An angle of +pi scales to 32768, one more than int16_t can hold.
    if (v > 32767) v = 32767;
    if (v <= -32768) v = -32767;
    return static_cast<int16_t>(v);
}

float facing_angle(float x, float z) { return signed_acos(x, z) * end_plan_constants::kAngleOutScale; }

// Each part is clamped to -1 to 1, with NaN as 0, and then scaled by 32767: (1, 0) packs to
// 0x00007FFF and (0, 1) to 0x7FFF0000.
uint32_t pack_direction(float x, float z) {
    auto part = [](float v) {
        const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : (std::isnan(v) ? 0.0f : v));
        // The step through uint16_t stops sign extension: -1 becomes 0x8001, not 0xFFFF8001, which
        // would overwrite the z half.
        return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(c * 32767.0f)));
    };
    return part(x) | (part(z) << 16);
}

// The node takes its own reference, so the caller's reference, if it has one, remains the caller's
// to release.
OrderNode* OrderNode::create(EntityIndex entity, uint64_t id, EntityOrder* order) {
    auto* node = new OrderNode{};
    node->entity = entity;
    node->id = id;
    node->order = order;
    order_add_ref(order);
    return node;
}

// Takes a node that is no longer linked, since its neighbours are not updated here.
void OrderNode::destroy(OrderNode* node) {
    if (!node) return;
    order_release(node->order);
    delete node;
}

// The queue takes ownership of the node, which must be non-null and not linked into another queue,
// because both links are overwritten.
void OrderQueue::append(OrderNode* node) {
    node->next = nullptr;
    node->prev = tail;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
}

OrderNode* OrderQueue::take_first() {
    OrderNode* node = head;
    if (!node) return nullptr;
    head = node->next;
    // When the last node leaves, tail must be cleared too, or the next append would link to a node
    // that is no longer queued.
    if (head) head->prev = nullptr;
    else tail = nullptr;
    node->next = node->prev = nullptr;
    --count;
    return node;
}

// Each node is unlinked before it is destroyed, so the list is consistent while an order's release
// hooks run.
void OrderQueue::clear() {
    while (OrderNode* node = take_first()) OrderNode::destroy(node);
}

// Script classes: scripts create queues and sequences and pass them to the systems that order;
// orders reach scripts as counted references.
LuaBoundClass g_entity_order_class;
LuaBoundClass g_order_queue_class;
extern LuaBoundClass g_target_order_class;

int push_order(lua_State* L, EntityOrder* order) {
    if (!order) {
        lua_pushnil(L);
        return 1;
    }
    // Compared after the push to tell a newly made script value from an existing one; pushing the
    // same order twice must not add a second reference.
    const uint16_t before = order->script_handle;
    if (!LuaBinding::push_bound(order, L, order->kind == kOrderKindTarget && g_target_order_class.descriptor.push
                                              ? &g_target_order_class.descriptor
                                              : &g_entity_order_class.descriptor))
        return 1;
    // A new script value: it holds a reference. When it replaced a value still waiting for its
    // collection, that value no longer reaches the order, and its reference passes to the new one.
    if (order->script_handle != before && before == kNoScriptHandle) order_add_ref(order);
    return 1;
}

EntityOrder* order_arg(lua_State* L, int arg) {
    return static_cast<EntityOrder*>(LuaBinding::to_native(L, &g_entity_order_class.descriptor, arg, nullptr));
}

// The low 8 bits are kept: 258 gives entity 2, while -1 gives kNoEntity.
EntityIndex order_entity_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return kNoEntity;
    const lua_Integer v = luaL_checkinteger(L, arg);
    return v < 0 ? kNoEntity : static_cast<EntityIndex>(v & 0xFF);
}
LuaBoundClass g_order_sequence_class;

namespace {

int order_push_callback(lua_State* L, LuaClassDescriptor*, const void* object) {
    return push_order(L, static_cast<EntityOrder*>(const_cast<void*>(object)));
}
int order_kind(lua_State* L) {
    lua_pushinteger(L, order_arg(L, 1)->kind);
    return 1;
}
int order_actor(lua_State* L) {
    const EntityIndex e = order_arg(L, 1)->parameters.actor;
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
int order_name_a(lua_State* L) { return push_nullable_name_member(L, &order_arg(L, 1)->name_a); }
int order_name_b(lua_State* L) { return push_nullable_name_member(L, &order_arg(L, 1)->name_b); }
int order_name_c(lua_State* L) { return push_nullable_name_member(L, &order_arg(L, 1)->name_c); }
// The presence byte and the index are independent, so both must indicate an entity before a number
// is pushed.
int order_other_entity(lua_State* L) {
    const EntityOrder* o = order_arg(L, 1);
    if (!o->other_entity_present || o->other_entity == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, o->other_entity);
    return 1;
}
int order_flag(lua_State* L) {
    lua_pushboolean(L, order_arg(L, 1)->flag != 0);
    return 1;
}
// The reference count, for scripts that check what they hold.
int order_references(lua_State* L) {
    lua_pushinteger(L, order_arg(L, 1)->reference_count);
    return 1;
}
// Move orders: their target and second point (nil for other kinds or no point).
int order_target(lua_State* L) {
    EntityOrder* o = order_arg(L, 1);
    // The kind must be checked before the cast, because target exists only in MoveOrder.
    if (o->kind != kOrderKindMove) {
        lua_pushnil(L);
        return 1;
    }
    return push_vec2_member(L, static_cast<MoveOrder*>(o)->target);
}
int order_second_point(lua_State* L) {
    EntityOrder* o = order_arg(L, 1);
    if (o->kind != kOrderKindMove || !static_cast<MoveOrder*>(o)->second_point_present) {
        lua_pushnil(L);
        return 1;
    }
    return push_vec2_member(L, static_cast<MoveOrder*>(o)->second_point);
}
const LuaMethod kOrderMethods[] = {{"references", order_references}};
const LuaProperty kOrderProperties[] = {{"kind", order_kind, nullptr},
                                        {"actor", order_actor, nullptr},
                                        {"name_a", order_name_a, nullptr},
                                        {"name_b", order_name_b, nullptr},
                                        {"name_c", order_name_c, nullptr},
                                        {"other_entity", order_other_entity, nullptr},
                                        {"flag", order_flag, nullptr},
                                        {"target", order_target, nullptr},
                                        {"second_point", order_second_point, nullptr}};
LuaBoundClass* const kOrderPrerequisites[] = {&g_float2_value_class};
// The spec has no construct entry; script values of this class come from push_order.
const LuaClassSpec kOrderSpec{.name = "EntityOrder",
                              .bound = &g_entity_order_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 16,
                              .push = order_push_callback,
                              .methods = kOrderMethods,
                              .properties = kOrderProperties,
                              .prerequisites = kOrderPrerequisites};
LUA_REGISTER_CLASS(kOrderSpec);

// Builds the queue in storage supplied by the binding layer, which is why destruct_queue calls the
// destructor instead of deleting; that call destroys the nodes still queued.
void construct_queue(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) OrderQueue(); }
void default_queue(uintptr_t, void* object) { new (object) OrderQueue(); }
void destruct_queue(LuaClassDescriptor*, void* object) { static_cast<OrderQueue*>(object)->~OrderQueue(); }
int queue_count(lua_State* L) {
    const auto* q = static_cast<const OrderQueue*>(LuaBinding::to_native(L, &g_order_queue_class.descriptor, 1, nullptr));
    lua_pushinteger(L, q->count);
    return 1;
}
int queue_clear(lua_State* L) {
    static_cast<OrderQueue*>(LuaBinding::to_native(L, &g_order_queue_class.descriptor, 1, nullptr))->clear();
    return 0;
}
const LuaMethod kQueueMethods[] = {{"count", queue_count}, {"clear", queue_clear}};
const LuaClassSpec kQueueSpec{.name = "OrderQueue",
                              .bound = &g_order_queue_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<OrderQueue>,
                              .construct = construct_queue,
                              .destruct = destruct_queue,
                              .init_default = default_queue,
                              .methods = kQueueMethods};
LUA_REGISTER_CLASS(kQueueSpec);

// OrderSequence(owner id).
void construct_sequence(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    auto* s = new (object) OrderSequence();
    // A missing or nil owner id becomes 0.
    s->owner_id = lua_isnoneornil(L, first_arg) ? 0u : static_cast<uint32_t>(lua_check_bits32(L, first_arg));
}
void default_sequence(uintptr_t, void* object) { new (object) OrderSequence(); }
int sequence_next_id(lua_State* L) {
    auto* s = static_cast<OrderSequence*>(LuaBinding::to_native(L, &g_order_sequence_class.descriptor, 1, nullptr));
    // Ids fit a double exactly: a 32-bit counter shifted by 20 stays below 2^52. With owner 5, the
    // first id is 1048576 + 5 = 1048581.
    lua_pushnumber(L, static_cast<double>(s->next_id()));
    return 1;
}
void sequence_members(LuaClassBuilder& b) {
    // This field holds the full owner id, but next_id uses only its low 6 bits, so owners 6 and 70
    // produce the same ids.
    b.field("owner_id", &OrderSequence::owner_id);
    b.field("counter", &OrderSequence::counter);
}
const LuaMethod kSequenceMethods[] = {{"next_id", sequence_next_id}};
// No destruct entry is needed, as a sequence holds just two integers and owns nothing.
const LuaClassSpec kSequenceSpec{.name = "OrderSequence",
                                 .bound = &g_order_sequence_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<OrderSequence>,
                                 .construct = construct_sequence,
                                 .ctor_arg_count = 1,
                                 .init_default = default_sequence,
                                 .methods = kSequenceMethods,
                                 .members = sequence_members};
LUA_REGISTER_CLASS(kSequenceSpec);

}  // namespace
