#include "game/types/orders/order_making.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "game/types/end_point_plan.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/orders/motion_plan_script.h"
#include "game/types/orders/order_quantizers.h"
#include "game/types/services/motion_planning.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/name_lists.h"

extern LuaBoundClass g_name_list_class;

EngineRecordClass g_refine_record_refs("RefineRecordRefs", sizeof(RefineRecordRefs));

namespace {

constexpr float kAcosLow = -1.0f;

// Names read from a description, released however the reading ends.
struct HeldNames {
    NameHandle* a = nullptr;
    NameHandle* b = nullptr;
    NameHandle* c = nullptr;
    ~HeldNames() {
        name_release(a);
        name_release(b);
        name_release(c);
    }
};

// The string at the top of the stack (a number becomes its text) interned; null for nil.
NameHandle* read_name(lua_State* L, const char* key) {
    if (lua_isnil(L, -1)) return nullptr;
    if (!lua_isstring(L, -1)) luaL_error(L, "description key '%s': string expected, got %s", key, luaL_typename(L, -1));
    size_t n;
    const char* text = lua_tolstring(L, -1, &n);
    return StringPool::instance().intern(text, static_cast<uint32_t>(n));
}

// The inputs a refinement hands to motion planning: the actor's elements and the shared objects.
struct RefineInputs {
    Component12528* plan;
    void* aux_2;
    void* table_3;
    void* table_4;
    int64_t table_5_value;
    uint64_t table_5_first_word;
    uint64_t table_5_second_word;
    float table_6;
    NameList* aux_3;
    void* state_input_e;
    void* state_input_g;
    void* aux_4;
    void* aux_5;
};

// The value under `key` of the table at `table` (pushed); a nil value is a script error naming
// the key.
void required(lua_State* L, int table, const char* path, const char* key) {
    lua_getfield(L, table, key);
    if (lua_isnil(L, -1)) luaL_error(L, "refine: inputs key '%s%s' is nil", path, key);
}
ComponentTable* required_table(lua_State* L, int table, const char* path, const char* key, int32_t min_stride,
                               EngineRecordClass* record = nullptr) {
    required(L, table, path, key);
    auto* t = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, -1, nullptr));
    if (const char* why = record ? take_engine_record_table(L, t, *record) : nullptr)
        luaL_error(L, "refine: inputs key '%s%s': %s", path, key, why);
    refuse_job_held_table(L, t, JobValueUse::kRead);  // the refinement reads the actor's elements
    lua_pop(L, 1);
    if (t->stride < min_stride)
        luaL_error(L, "refine: inputs key '%s%s': elements of %d bytes, at least %d expected", path, key, t->stride,
                   min_stride);
    return t;
}
void* required_object(lua_State* L, int table, const char* path, const char* key) {
    required(L, table, path, key);
    if (!LuaBinding::descriptor_of(L, -1))
        luaL_error(L, "refine: inputs key '%s%s': bound object expected, got %s", path, key, luaL_typename(L, -1));
    void* p = lua_any_bound_arg(L, lua_gettop(L), false);
    lua_pop(L, 1);
    return p;
}
int sub_table(lua_State* L, int inputs, const char* key) {
    required(L, inputs, "", key);
    if (!lua_istable(L, -1)) luaL_error(L, "refine: inputs key '%s': table expected, got %s", key, luaL_typename(L, -1));
    return lua_gettop(L);
}

// Reads every required input; false (no error) when the actor lacks an element or table_5's
// element names a null record: the refinement then keeps the current order.
bool read_inputs(lua_State* L, int inputs, EntityIndex actor, RefineInputs* out) {
    if (!lua_istable(L, inputs)) luaL_error(L, "refine: inputs table expected, got %s", luaL_typename(L, inputs));
    const int top = lua_gettop(L);
    const int tables = sub_table(L, inputs, "tables");
    ComponentTable* t1 = required_table(L, tables, "tables.", "table_1", static_cast<int32_t>(sizeof(Component12528)));
    // The plan's event offsets are followed: its elements are motion plans (or the engine's).
    check_table_elements_of(L, "refine: inputs key 'tables.table_1'", t1, &g_motion_plan_class.descriptor);
    ComponentTable* a2 = required_table(L, tables, "tables.", "aux_2", 0);
    ComponentTable* t3 = required_table(L, tables, "tables.", "table_3", 0);
    ComponentTable* t4 = required_table(L, tables, "tables.", "table_4", 0);
    ComponentTable* t5 = required_table(L, tables, "tables.", "table_5", sizeof(RefineRecordRefs), &g_refine_record_refs);
    ComponentTable* t6 = required_table(L, tables, "tables.", "table_6", 4);
    required(L, tables, "tables.", "aux_3");
    out->aux_3 = static_cast<NameList*>(LuaBinding::to_native(L, &g_name_list_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    out->state_input_e = required_object(L, inputs, "", "state_input_e");
    out->state_input_g = required_object(L, inputs, "", "state_input_g");
    const int more = sub_table(L, inputs, "more_tables");
    ComponentTable* a4 = required_table(L, more, "more_tables.", "aux_4", 0);
    ComponentTable* a5 = required_table(L, more, "more_tables.", "aux_5", 0);
    lua_settop(L, top);

    if (actor == kNoEntity) return false;
    out->plan = static_cast<Component12528*>(t1->element(actor));
    out->aux_2 = a2->element(actor);
    out->table_3 = t3->element(actor);
    out->table_4 = t4->element(actor);
    const void* e5 = t5->element(actor);
    const void* e6 = t6->element(actor);
    out->aux_4 = a4->element(actor);
    out->aux_5 = a5->element(actor);
    if (!out->plan || !out->aux_2 || !out->table_3 || !out->table_4 || !e5 || !e6 || !out->aux_4 || !out->aux_5)
        return false;
    const uint8_t* records[2];
    std::memcpy(&out->table_5_value, e5, 8);
    std::memcpy(records, static_cast<const uint8_t*>(e5) + offsetof(RefineRecordRefs, records), sizeof records);
    if (!records[0] || !records[1]) return false;
    std::memcpy(&out->table_5_first_word, records[0] + 8, 8);
    std::memcpy(&out->table_5_second_word, records[1] + 8, 8);
    std::memcpy(&out->table_6, e6, 4);
    return true;
}

// The motion preparation: the actor's motion state at `now` from its current plan, and a request
// toward the position order's destination when it has one.
void prepare_motion(const EntityOrder* order, const RefineInputs& in, int64_t now, StampedRecord* state,
                    MotionRequest* request) {
    MotionStateInputs items{{in.table_3, in.aux_2, in.table_3, in.aux_3, in.table_4, in.aux_4, in.aux_5,
                             in.state_input_e, in.state_input_g, nullptr, nullptr}};
    build_motion_state(state, &now, in.plan, items, in.table_6, 0);
    PlanVec2 target{0, 0};
    const PlanVec2* target_arg = nullptr;
    if (order->kind == kOrderKindPosition) {
        const auto* p = static_cast<const PositionOrder*>(order);
        if (p->position_present) {
            const uint64_t buckets[2] = {p->position_bucket_x, p->position_bucket_y};
            float xy[2];
            dequantize_pair(xy, buckets);
            target = {xy[0], xy[1]};
            target_arg = &target;
        }
    }
    build_motion_request(request, state, 0, nullptr, nullptr, target_arg, nullptr, nullptr, 0.0f);
}

// The follow-up move order of a plan's last event.
MoveOrder* follow_up(const EntityOrder* current, const FollowUpEvent& event, const RefineInputs& in,
                     const Component12528& plan, EntityIndex actor, void* world, int64_t now,
                     const StampedRecord& state) {
    auto* m = new MoveOrder(actor, world, event.first, now, -1);
    order_add_ref(m);
    current->copy_parameters(m);
    const float zero = 0.0f, b = kFollowUpBucketB;
    m->set_bucket_c(&zero);
    m->set_point(event.second);
    m->set_bucket_b(&b);
    m->set_name_a(in.aux_3->at(plan.selected_index));
    m->set_name_b(current->name_b);
    m->name_b_changed();
    m->set_name_c(current->name_c);
    m->other_entity_present = current->other_entity_present;
    if (current->other_entity_present) m->other_entity = current->other_entity;
    m->flag = current->flag;
    m->second_flag = current->second_flag;
    // Set-up: the move starts where the actor stands now.
    m->motion.start[0] = state.position.x;
    m->motion.start[1] = state.position.z;
    return m;
}

}  // namespace

EntityOrder* order_refine(lua_State* L, EntityIndex actor, void* world, int64_t now, int inputs,
                          EntityOrder* current) {
    if (current->kind != kOrderKindPosition) {
        order_add_ref(current);
        return current;
    }
    RefineInputs in{};
    if (!read_inputs(L, inputs, actor, &in)) {
        order_add_ref(current);
        return current;
    }
    // The motion records of one refinement (too large for a script's C stack slice).
    struct Records {
        StampedRecord state;
        MotionRequest request;
        Component12528 plan;
        StampedRecord4400 scratch;
    };
    auto records = std::make_unique<Records>();
    std::memset(static_cast<void*>(records.get()), 0, sizeof(Records));
    records->state.construct();
    records->request.init();
    records->plan.init();
    records->scratch.init();
    prepare_motion(current, in, now, &records->state, &records->request);
    plan_motion(&records->state, &records->request, &records->plan, &records->scratch);
    const int64_t start = records->state.tick;
    const int64_t end = records->request.has_duration_limit ? start + records->request.duration_limit
                                                            : Component12528::kOpenEnded;
    finish_motion_plan(&records->scratch, end, start);

    const Component12528& plan = records->plan;
    if (plan.pending_events() >= 1) {
        const uint8_t* record = plan.event_record(plan.events() - 1);  // the last event, not the first pending
        if (record) {
            FollowUpEvent event;
            std::memcpy(&event, record, sizeof event);
            if (event.kind == kPredictedEventFollowUp)
                return follow_up(current, event, in, plan, actor, world, now, records->state);
        }
    }
    order_add_ref(current);
    return current;
}

EntityOrder* order_from_description(lua_State* L, EntityIndex actor, void* world, int64_t now, int inputs,
                                    int description) {
    // Every key is read and checked before the order is built.
    float facing[2], destination[2];
    bool has_facing = false, has_destination = false;
    lua_getfield(L, description, "facing");
    if (!lua_isnil(L, -1)) set_vec2_member(L, lua_gettop(L), facing), has_facing = true;
    lua_pop(L, 1);
    lua_getfield(L, description, "destination");
    if (!lua_isnil(L, -1)) set_vec2_member(L, lua_gettop(L), destination), has_destination = true;
    lua_pop(L, 1);
    HeldNames names;
    lua_getfield(L, description, "name_a");
    names.a = read_name(L, "name_a");
    lua_pop(L, 1);
    lua_getfield(L, description, "name_b");
    names.b = read_name(L, "name_b");
    lua_pop(L, 1);
    lua_getfield(L, description, "name_c");
    names.c = read_name(L, "name_c");
    lua_pop(L, 1);
    lua_getfield(L, description, "other_entity");
    bool has_other = false;
    EntityIndex other = kNoEntity;
    if (!lua_isnil(L, -1)) {
        const lua_Integer v = luaL_checkinteger(L, -1);
        has_other = true;
        other = v < 0 ? kNoEntity : static_cast<EntityIndex>(v & 0xFF);
    }
    lua_pop(L, 1);
    lua_getfield(L, description, "flag");
    const bool has_flag = !lua_isnil(L, -1);
    const bool flag = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);

    auto* order = new PositionOrder(actor, world, now);
    order_add_ref(order);
    if (has_facing) {
        float c = facing[1] < kAcosLow ? kAcosLow : (facing[1] > 1.0f ? 1.0f : facing[1]);
        if (std::isnan(c)) c = 1.0f;
        const float a = std::acos(c);
        const float angle = (facing[0] < 0.0f ? a : -a) * end_plan_constants::kAngleOutScale;
        order->facing_bucket = ValueQuantizer::bucket_of(angle, g_order_facing_quantizer);
        order->facing_present = 1;
    }
    if (has_destination) {
        uint64_t b[2];
        quantize_pair(destination[0], destination[1], b);
        order->position_bucket_x = b[0], order->position_bucket_y = b[1];
        order->position_present = 1;
    }
    order->set_name_a(names.a ? names.a : g_empty_name);
    order->set_name_b(names.b);
    order->name_b_changed();
    order->set_name_c(names.c);
    order->other_entity_present = has_other ? 1 : 0;
    if (has_other) order->other_entity = other;
    if (has_flag) order->flag = flag ? 1 : 0;

    struct Held {
        EntityOrder* order;
        ~Held() { order_release(order); }
    } held{order};  // dropped however the refinement ends
    return order_refine(L, actor, world, now, inputs, order);
}

namespace {

// make_order(entity, world, now, inputs, description) -> order
int script_make_order(lua_State* L) {
    const EntityIndex actor = order_entity_arg(L, 1);
    void* world = lua_any_bound_arg(L, 2, true);
    const int64_t now = lua_check_int64(L, 3);
    luaL_checktype(L, 5, LUA_TTABLE);
    EntityOrder* order = order_from_description(L, actor, world, now, 4, 5);
    push_order(L, order);
    order_release(order);
    return 1;
}

// refine_order(entity, world, now, inputs, order) -> order
int script_refine_order(lua_State* L) {
    const EntityIndex actor = order_entity_arg(L, 1);
    void* world = lua_any_bound_arg(L, 2, true);
    const int64_t now = lua_check_int64(L, 3);
    EntityOrder* current = order_arg(L, 5);
    order_add_ref(current);
    struct Held {
        EntityOrder* order;
        ~Held() { order_release(order); }
    } held{current};
    EntityOrder* order = order_refine(L, actor, world, now, 4, current);
    push_order(L, order);
    order_release(order);
    return 1;
}

void register_order_functions(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_require_class(context, g_entity_order_class);
    lua_pushcfunction(L, script_make_order);
    lua_setfield(L, -2, "make_order");
    lua_pushcfunction(L, script_refine_order);
    lua_setfield(L, -2, "refine_order");
}
LuaClassRegistration s_order_functions(register_order_functions, static_cast<LuaBoundClass*>(nullptr));

}  // namespace
