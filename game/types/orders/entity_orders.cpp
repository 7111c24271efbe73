#include "game/types/orders/entity_orders.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/types/end_point_plan.h"
#include "game/types/orders/order_quantizers.h"

namespace {
// Quantisers of the move order's buckets B and C.
const ValueQuantizer kBucketBQuantizer{0.0f, 1000.0f, 1.0f, 0};
const ValueQuantizer kBucketCQuantizer{0.0f, 100.0f, 0.5f, 0};
constexpr double kHeadingScale = 32768.0 / 3.14159265358979323846;
constexpr float kAcosLow = -1.0f;

float signed_acos(float x, float z) {
    float c = z < kAcosLow ? kAcosLow : (z > 1.0f ? 1.0f : z);
    if (std::isnan(c)) c = 1.0f;
    const float a = std::acos(c);
    return x >= 0.0f ? -a : a;
}
}  // namespace

EntityOrder::EntityOrder(int32_t order_kind, EntityIndex actor, void* world, int64_t now) : kind(order_kind) {
    parameters.actor = actor;
    parameters.issued_time = now;
    parameters.world = world;
    parameters.extra_ref = -1;
    name_b = name_add_ref(g_empty_name);
    name_c = name_add_ref(g_empty_name);
}

EntityOrder::~EntityOrder() {
    if (owns_extra_ref && parameters.extra_ref >= 0 && g_script_state)
        LuaBinding::release_ref(g_script_state, &parameters.extra_ref);
    name_release(name_a);
    name_release(name_b);
    name_release(name_c);
}

void EntityOrder::set_name_a(NameHandle* name) { name_assign(name_a, name); }

void order_add_ref(EntityOrder* order) {
    if (!order) return;
    if (order->reference_count++ == 0) order->on_first_reference();
}

void order_release(EntityOrder* order) {
    if (!order || order->reference_count <= 0) return;
    if (--order->reference_count == 0 && order->may_release()) order->destroy();
}

MoveOrder::MoveOrder(EntityIndex actor, void* world, const float target_point[2], int64_t now, int32_t extra_ref)
    : EntityOrder(kOrderKindMove, actor, world, now) {
    parameters.extra_ref = extra_ref;
    target[0] = target_point[0], target[1] = target_point[1];
}

void MoveOrder::set_bucket_b(const float* value) {
    bucket_b.present = value ? 1 : 0;
    if (value) bucket_b.bucket = ValueQuantizer::bucket_of(*value, kBucketBQuantizer);
}
void MoveOrder::set_bucket_c(const float* value) {
    bucket_c.present = value ? 1 : 0;
    if (value) bucket_c.bucket = ValueQuantizer::bucket_of(*value, kBucketCQuantizer);
}

int16_t heading_from_aim(float x, float z) {
    const double h = static_cast<double>(signed_acos(x, z)) * kHeadingScale;
    int32_t v = static_cast<int32_t>(h);
    if (v > 32767) v = 32767;
    if (v <= -32768) v = -32767;
    return static_cast<int16_t>(v);
}

float facing_angle(float x, float z) { return signed_acos(x, z) * end_plan_constants::kAngleOutScale; }

uint32_t pack_direction(float x, float z) {
    auto part = [](float v) {
        const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : (std::isnan(v) ? 0.0f : v));
        return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(c * 32767.0f)));
    };
    return part(x) | (part(z) << 16);
}

OrderNode* OrderNode::create(EntityIndex entity, uint64_t id, EntityOrder* order) {
    auto* node = new OrderNode{};
    node->entity = entity;
    node->id = id;
    node->order = order;
    order_add_ref(order);
    return node;
}

void OrderNode::destroy(OrderNode* node) {
    if (!node) return;
    order_release(node->order);
    delete node;
}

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
    if (head) head->prev = nullptr;
    else tail = nullptr;
    node->next = node->prev = nullptr;
    --count;
    return node;
}

void OrderQueue::clear() {
    while (OrderNode* node = take_first()) OrderNode::destroy(node);
}

// Script classes: scripts create queues and sequences and pass them to the systems that order.
LuaBoundClass g_order_queue_class;
LuaBoundClass g_order_sequence_class;

namespace {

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
    s->owner_id = static_cast<uint32_t>(luaL_optinteger(L, first_arg, 0));
}
void default_sequence(uintptr_t, void* object) { new (object) OrderSequence(); }
int sequence_next_id(lua_State* L) {
    auto* s = static_cast<OrderSequence*>(LuaBinding::to_native(L, &g_order_sequence_class.descriptor, 1, nullptr));
    lua_pushnumber(L, static_cast<double>(s->next_id()));
    return 1;
}
void sequence_members(LuaClassBuilder& b) {
    b.add_uint32_field("owner_id", offsetof(OrderSequence, owner_id));
    b.add_uint32_field("counter", offsetof(OrderSequence, counter));
}
const LuaMethod kSequenceMethods[] = {{"next_id", sequence_next_id}};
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
