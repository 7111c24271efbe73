#pragma once
// Entity orders: reference-counted objects that tell one entity of the match world what to do
// next, the nodes that queue them, the queue, and the per-owner sequence of order ids. The
// planners and scripts that make orders build on this module; the match simulation runs them.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"
#include "script/hosting/component_table.h"

class Visitor;

enum EntityOrderKind : int32_t {
    kOrderKindNone = 0,
    kOrderKindMove = 1,
    kOrderKindPosition = 2,
    kOrderKindTarget = 3,
};

// The parameters an order hands to motion planning and to a follow-up order.
struct OrderParameters {
    EntityIndex actor;
    uint8_t reserved[7];
    int64_t issued_time;
    void* world;
    int32_t extra_ref;  // the script value passed along with the order; -1 = none
    int32_t reserved_b;
};
static_assert(sizeof(OrderParameters) == 32);

struct EntityOrder : ScriptBoundObject {
    int32_t reference_count = 0;
    OrderParameters parameters{};
    int32_t kind = kOrderKindNone;
    NameHandle* name_b = nullptr;
    NameHandle* name_a = nullptr;
    EntityIndex other_entity = kNoEntity;
    uint8_t other_entity_present = 0;
    NameHandle* name_c = nullptr;
    uint8_t second_flag = 0;
    uint8_t flag = 0;
    // Set when parameters.extra_ref is a registry reference of this order's own, released with it
    // (a follow-up order's copy of the parameters does not own it).
    uint8_t owns_extra_ref = 0;

    EntityOrder(int32_t order_kind, EntityIndex actor, void* world, int64_t now);
    ~EntityOrder() override;

    // Orders live on the engine heap, whether made by engine code or by a script constructor.
    static void* operator new(size_t size);
    static void operator delete(void* memory);
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // A script value of the order holds one counted reference; its collection drops it.
    void on_script_released() override;

    // Reference counting: the first reference runs on_first_reference; the last one asks
    // may_release and destroys the order when it agrees.
    virtual void on_first_reference() {}
    virtual bool may_release() { return true; }
    virtual void destroy() { delete this; }

    void set_name_a(NameHandle* name);
    // name_b and name_c: a null or empty name is stored as the default (empty) name.
    void set_name_b(NameHandle* name);
    void set_name_c(NameHandle* name);
    // Called after name_b changed (nothing to update in the base).
    virtual void name_b_changed() {}
    // Serialises the order part: the three names, the other entity, the two flag bytes.
    virtual void visit(Visitor* visitor);
    // Copies the parameter block into a follow-up order.
    void copy_parameters(EntityOrder* to) const { to->parameters = parameters; }
};

// Counted references to orders (null is allowed and ignored).
void order_add_ref(EntityOrder* order);
void order_release(EntityOrder* order);

// Quantised ground position and facing of a position order.
struct PositionOrder : EntityOrder {
    uint64_t position_bucket_x = 0;
    uint64_t position_bucket_y = 0;
    uint8_t position_present = 0;
    uint64_t facing_bucket = 0;
    uint8_t facing_present = 0;

    PositionOrder(EntityIndex actor, void* world, int64_t now) : EntityOrder(kOrderKindPosition, actor, world, now) {}
};

// The motion block of a move order.
struct MoveMotion {
    float start[2];
    float velocity[2];
    float velocity_b[2];
    float cleared[2];
    float aim[2];
    int16_t heading;
    uint16_t step;
    uint32_t packed_direction;
    uint8_t flag;
};

struct OptionalBucket {
    uint64_t bucket;
    uint8_t present;
};

struct MoveOrder : EntityOrder {
    float target[2];
    uint8_t started = 0;
    MoveMotion motion{};
    OptionalBucket bucket_a{};
    OptionalBucket bucket_b{};
    OptionalBucket bucket_c{};
    float second_point[2] = {0, 0};
    uint8_t second_point_present = 0;

    MoveOrder(EntityIndex actor, void* world, const float target_point[2], int64_t now, int32_t extra_ref);
    void set_started(uint8_t value) { started = value; }
    // Present: the value's bucket in the quantiser and the flag set; absent: the flag cleared.
    void set_bucket_b(const float* value);
    void set_bucket_c(const float* value);
    // The order's second point (null: none).
    void set_point(const float* point);
};

// The heading of a unit aim (x, z): +-acos(z) (negative when x >= 0) scaled to 16 bits; -32768
// is stored as -32767 so that headings negate without overflow.
int16_t heading_from_aim(float x, float z);
// The facing angle in degrees of a unit direction (x, z), with the same sign rule.
float facing_angle(float x, float z);
// A unit direction packed as two signed 16-bit fractions (x low, z high).
uint32_t pack_direction(float x, float z);

// One queued order: its entity, id and a counted reference to the order.
struct OrderNode {
    OrderNode* next;
    OrderNode* prev;
    EntityOrder* order;
    uint64_t id;
    EntityIndex entity;
    uint8_t reserved[47];

    static OrderNode* create(EntityIndex entity, uint64_t id, EntityOrder* order);
    static void destroy(OrderNode* node);
};
static_assert(sizeof(OrderNode) == 80);

// Orders in the order they were queued; the queue owns its nodes.
struct OrderQueue {
    OrderNode* head = nullptr;
    OrderNode* tail = nullptr;
    int32_t count = 0;

    OrderQueue() = default;
    ~OrderQueue() { clear(); }
    OrderQueue(const OrderQueue&) = delete;
    OrderQueue& operator=(const OrderQueue&) = delete;

    void append(OrderNode* node);
    // The first node, unlinked (the caller destroys it); null when empty.
    OrderNode* take_first();
    void clear();
};

// Order ids of one owner: the low 6 bits name the owner, the counter fills the bits from 20 up.
struct OrderSequence {
    uint32_t owner_id = 0;
    uint32_t counter = 0;

    uint64_t next_id() {
        ++counter;
        return (static_cast<uint64_t>(owner_id) & 63) | (static_cast<uint64_t>(counter) << 20);
    }
};

// Pushes the order's script value (its existing one when it has one). A new script value takes
// a counted reference of its own. Null pushes nil.
int push_order(lua_State* L, EntityOrder* order);
// The order at a script argument (a script type error names the class otherwise).
EntityOrder* order_arg(lua_State* L, int arg);
// An entity argument: none, nil or a negative number give kNoEntity; other integers modulo 256.
EntityIndex order_entity_arg(lua_State* L, int arg);

extern LuaBoundClass g_entity_order_class;
extern LuaBoundClass g_order_queue_class;
extern LuaBoundClass g_order_sequence_class;
