/*
 * Declares the properties of the conditions and triggers and implements the triggers, which call
 * invoke() when a compared value, an event, a timer tick or a key matches. The type-inits fill
 * shared property ids, and the methods read an object's settings through those ids, so a type has
 * to be initialised before its instances are used. The comparison trigger holds back early changes
 * until it is attached; the event, timer and key triggers connect to a source on attaching and
 * disconnect on detaching. Their callbacks are bound to the trigger itself, so they must be
 * removed from the same object and event they were added to.
 */
#include "objects/interaction/fw_triggers.h"

namespace {
constexpr const char kFile[] = "objects/interaction/fw_triggers.cpp";

// The position in the list is the stored operator value. FwComparisonTrigger::evaluate() tests 0
// as equality and 1 as inequality and hands 2 to 5 to the comparer, so reordering the names
// changes what a stored operator does.
const char* const kOperatorNames[] = {"Equal", "NotEqual", "LessThan", "LessThanOrEqual", "GreaterThan",
                                      "GreaterThanOrEqual"};
const char* const kCombinationNames[] = {"And", "Or"};
// Position 0 selects the key-down event and any other value the key-up event, see
// fw_key_event_of_edge().
const char* const kEdgeNames[] = {"Pressed", "Released"};
// The key-code enumeration: its names by code (gaps hold no name) and its codes in the order of
// the name list.
struct KeyCodeNames {
    const char* by_code[kFwKeyNameMaxCode + 1] = {};
    int32_t order[kFwKeyNameCount] = {};
    constexpr KeyCodeNames() {
        // Fills both tables in one pass. Because the object below is constexpr, a code beyond
        // kFwKeyNameMaxCode stops the build instead of writing past the array. If two names share
        // a code, by_code keeps the later one while order lists the code twice.
        for (uint32_t i = 0; i < kFwKeyNameCount; ++i) {
            by_code[kFwKeyNames[i].code] = kFwKeyNames[i].name;
            order[i] = kFwKeyNames[i].code;
        }
    }
};
constexpr KeyCodeNames kKeyCodeNames;
// The index is the sum fw_modifier_mask() builds: Alt 1, Shift 2, Control 4. Control with Shift
// gives 4 + 2 = 6, which is "ControlShift". The order here and the weights there must change
// together.
const char* const kModifierNames[] = {"None",    "Alt",         "Shift",        "ShiftAlt",
                                      "Control", "ControlAlt", "ControlShift", "ControlShiftAlt"};
}  // namespace

// The last number is the length of the name array and is written by hand here, so a name added
// above needs the count raised too.
const FwEnumDescription kFwComparisonOperatorEnum = {"FwComparisonOperator", kOperatorNames, 6};
const FwEnumDescription kFwConditionCombinationEnum = {"FwConditionCombination", kCombinationNames, 2};
const FwEnumDescription kFwButtonEdgeEnum = {"FwButtonEdge", kEdgeNames, 2};
const FwEnumDescription kFwButtonEnum = {"FwButton", kFwButtonNames, kFwButtonCount};
// Key codes have gaps, so the count is that of the names and not of by_code, and the order list
// supplies the codes that really have a name.
const FwEnumDescription kFwKeyCodeEnum = {"FwKey", kKeyCodeNames.by_code, kFwKeyNameCount, kKeyCodeNames.order};
const FwEnumDescription kFwModifierMaskEnum = {"FwModifierKeys", kModifierNames, 8};

const char kFwDefaultEventName[] = "Loaded";
// Ties the length of the default event name to 6 at build time, so changing the text without
// revisiting this line fails to compile.
static_assert(sizeof(kFwDefaultEventName) - 1 == 6);

// These ids are null until the type-init of the owning class has declared its properties. The
// trigger constructors call type() for that reason, before an instance can read or write a
// property.
FwProperty* g_fw_prop_condition_left;
FwProperty* g_fw_prop_condition_operator;
FwProperty* g_fw_prop_condition_right;
FwProperty* g_fw_prop_group_combination;
FwProperty* g_fw_prop_group_conditions;
FwProperty* g_fw_prop_holder_condition;
FwProperty* g_fw_prop_change_trigger_value;
FwProperty* g_fw_prop_comparison_right;
FwProperty* g_fw_prop_comparison_operator;
FwProperty* g_fw_prop_source_object;
FwProperty* g_fw_prop_source_name;
FwProperty* g_fw_prop_named_source;
FwProperty* g_fw_prop_event_name;
FwProperty* g_fw_prop_timer_interval;
FwProperty* g_fw_prop_timer_repeat;
FwProperty* g_fw_prop_button;
FwProperty* g_fw_prop_button_self;
FwProperty* g_fw_prop_button_edge;
FwProperty* g_fw_prop_key;
FwProperty* g_fw_prop_key_modifiers;
FwProperty* g_fw_prop_key_use_associated;
FwProperty* g_fw_prop_key_edge;
FwProperty* g_fw_prop_event_source;

void FwPropertyTable::register_comparison_operator_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                            FwPropertyMetadata* m) {
    register_property(t, id, name, FwBoxedComparisonOperator::enum_type(),
                      new FwEnumTraits<kFwComparisonOperatorEnum>(), m);
}
void FwPropertyTable::register_key_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                            FwPropertyMetadata* m) {
    register_property(t, id, name, FwBoxedKeyCode::enum_type(), new FwEnumTraits<kFwKeyCodeEnum>(), m);
}
void FwPropertyTable::register_modifier_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                 FwPropertyMetadata* m) {
    register_property(t, id, name, FwBoxedModifierMask::enum_type(), new FwEnumTraits<kFwModifierMaskEnum>(), m);
}

namespace {
// An enumeration property through its named register operation.
template <const FwEnumDescription& D>
void declare_registered_enum(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyRegisterFunction reg,
                             int32_t value, FwPropertyChangedHandler handler = nullptr) {
    fw_declare_property(t, id, name, reg, new FwEnumTraits<D>(), &value, handler);
}
template <const FwEnumDescription& D>
void declare_enum(FwPropertyTable* t, FwProperty** id, const char* name, int32_t value,
                  FwPropertyChangedHandler handler = nullptr) {
    fw_declare_property(t, id, name, FwBoxedEnum<D>::enum_type(), new FwEnumTraits<D>(), &value, handler);
}
void declare_object(FwPropertyTable* t, FwProperty** id, const char* name, FwType* type,
                    FwPropertyChangedHandler handler) {
    FwObject* none = nullptr;
    // A null type means any object will do: the property is then declared with the core object
    // type, while the traits still receive the null.
    fw_declare_property(t, id, name, type ? type : fw_core_object_type(), new FwObjectTraits(type), &none, handler);
}
void declare_text(FwPropertyTable* t, FwProperty** id, const char* name, const char* value,
                  FwPropertyChangedHandler handler) {
    const FwString23 v(value);
    fw_declare_property(t, id, name, fw_type_string_value(), new FwStringTraits(), &v, handler);
}
void declare_bool(FwPropertyTable* t, FwProperty** id, const char* name, bool value,
                  FwPropertyChangedHandler handler = nullptr) {
    const uint8_t b = value ? 1 : 0;
    fw_declare_property(t, id, name, fw_type_bool_value(), new FwBoolTraits(), &b, handler);
}
void declare_int(FwPropertyTable* t, FwProperty** id, const char* name, int32_t value) {
    fw_declare_property(t, id, name, fw_type_int_value(), new FwIntTraits(), &value, nullptr);
}

// Reads the pointer straight from the property's storage and takes no reference, so the result is
// borrowed. A caller that needs it across a change of the property must add its own reference, as
// FwComparisonTrigger::evaluate() does. Answers null when there is no storage.
FwObject* stored_object(FwObject* object, FwProperty* property) {
    void* slot = fw_property_storage(object, property, sizeof(FwObject*));
    return slot ? *static_cast<FwObject**>(slot) : nullptr;
}
// Also used for enumeration properties, which are read as four raw bytes. Without storage the
// answer is 0, which reads as "Equal" for an operator, "Pressed" for an edge and "None" for
// modifiers.
int32_t stored_int(FwObject* object, FwProperty* property) {
    void* slot = fw_property_storage(object, property, 4);
    int32_t v = 0;
    if (slot) std::memcpy(&v, slot, 4);
    return v;
}

// ---- type-inits ----

void condition_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwComparisonCondition::type());
    declare_object(t, &g_fw_prop_condition_left, "LeftOperand", nullptr, nullptr);
    declare_registered_enum<kFwComparisonOperatorEnum>(t, &g_fw_prop_condition_operator, "Operator",
                                                       &FwPropertyTable::register_comparison_operator_property, 0);
    declare_object(t, &g_fw_prop_condition_right, "RightOperand", nullptr, nullptr);
}
void group_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    FwPropertyNameRecord::attach(c, "Conditions");
    FwPropertyTable* t = FwPropertyTable::attach(c, FwConditionGroup::type());
    // The property is called ForwardChaining but holds the And/Or combination; the default 0 is
    // "And".
    declare_enum<kFwConditionCombinationEnum>(t, &g_fw_prop_group_combination, "ForwardChaining", 0);
    declare_object(t, &g_fw_prop_group_conditions, "Conditions", fw_type_condition_collection(), nullptr);
}
void holder_init(FwTypeInitContext* c) {
    c->set_base(FwViewBase::type());
    FwPropertyNameRecord::attach(c, "Condition");
    FwPropertyTable* t = FwPropertyTable::attach(c, FwConditionHolder::type());
    declare_object(t, &g_fw_prop_holder_condition, "Condition", FwConditionGroup::type(), nullptr);
}
void change_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwElementTriggerBase::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwPropertyChangeTrigger::type());
    // Binding shares its change handler with Value and Comparison of the derived comparison
    // trigger, so a change to any of the three goes through the same ready and pending logic.
    declare_object(t, &g_fw_prop_change_trigger_value, "Binding", nullptr, &FwPropertyChangeTrigger::on_input_changed);
}
void comparison_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyChangeTrigger::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwComparisonTrigger::type());
    declare_object(t, &g_fw_prop_comparison_right, "Value", nullptr, &FwPropertyChangeTrigger::on_input_changed);
    declare_registered_enum<kFwComparisonOperatorEnum>(t, &g_fw_prop_comparison_operator, "Comparison",
                                                       &FwPropertyTable::register_comparison_operator_property, 0,
                                                       &FwPropertyChangeTrigger::on_input_changed);
}

// Serves both SourceObject and SourceNameResolver. It passes the associated element, which is null
// before attaching; resolve_source() then settles on no source, and the real choice is left to
// on_attached().
void resolve_source_handler(FwObject* o, const FwPropertyChangedArgs&) {
    auto* t = static_cast<FwSourceTrigger*>(o);
    t->resolve_source(t->associated());
}
void source_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwElementTriggerBase::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwSourceTrigger::type());
    declare_object(t, &g_fw_prop_source_object, "SourceObject", nullptr, &resolve_source_handler);
    declare_text(t, &g_fw_prop_source_name, "SourceName", "", &FwSourceTrigger::on_source_name_changed);
    declare_object(t, &g_fw_prop_named_source, "SourceNameResolver", nullptr, &resolve_source_handler);
}
void event_trigger_base_init(FwTypeInitContext* c) { c->set_base(FwSourceTrigger::type()); }
void event_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwEventTriggerBase::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwEventTrigger::type());
    declare_text(t, &g_fw_prop_event_name, "EventName", kFwDefaultEventName, &FwEventTrigger::on_event_name_changed);
}
// The base is the event trigger, so a timer trigger has the source properties and EventName as
// well. The defaults are one tick every 1000 milliseconds and -1 for TotalTicks, which on_tick()
// takes as no limit.
void timer_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwEventTrigger::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwTimerTrigger::type());
    declare_int(t, &g_fw_prop_timer_interval, "MillisecondsPerTick", 1000);
    declare_int(t, &g_fw_prop_timer_repeat, "TotalTicks", -1);
}
void button_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwElementTriggerBase::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwButtonTrigger::type());
    declare_enum<kFwButtonEnum>(t, &g_fw_prop_button, "Button", 4);
    declare_bool(t, &g_fw_prop_button_self, "AttachToSelf", false);
    declare_enum<kFwButtonEdgeEnum>(t, &g_fw_prop_button_edge, "Edge", 0);
}
void key_trigger_init(FwTypeInitContext* c) {
    c->set_base(FwElementTriggerBase::type());
    // Key and Modifiers are exposed twice: as integer accessors with a converter note, and as
    // properties further down. Both reach the same storage, since the accessors read and write
    // g_fw_prop_key and g_fw_prop_key_modifiers.
    FwMemberRecord* key = FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "Key",
                                                       fw_getter<&FwKeyTrigger::key_value>(),
                                                       fw_setter<&FwKeyTrigger::set_key_value>());
    FwMemberRecord::annotate(key, "TypeConverter:KeyConverter");
    FwMemberRecord* modifiers = FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "Modifiers",
                                                             fw_getter<&FwKeyTrigger::modifiers_value>(),
                                                             fw_setter<&FwKeyTrigger::set_modifiers_value>());
    FwMemberRecord::annotate(modifiers, "TypeConverter:ModifierKeysConverter");
    FwPropertyTable* t = FwPropertyTable::attach(c, FwKeyTrigger::type());
    declare_registered_enum<kFwKeyCodeEnum>(t, &g_fw_prop_key, "Key", &FwPropertyTable::register_key_property, 0);
    declare_registered_enum<kFwModifierMaskEnum>(t, &g_fw_prop_key_modifiers, "Modifiers",
                                                 &FwPropertyTable::register_modifier_property, 0);
    // ActiveOnFocus and FiredOn decide which element and which event are listened to, so changing
    // them has to move the subscription. Key and Modifiers need no handler because on_key() reads
    // them afresh on every event.
    declare_bool(t, &g_fw_prop_key_use_associated, "ActiveOnFocus", false, &FwKeyTrigger::on_scope_changed);
    declare_enum<kFwButtonEdgeEnum>(t, &g_fw_prop_key_edge, "FiredOn", 0, &FwKeyTrigger::on_edge_changed);
}
void source_event_level_init(FwTypeInitContext* c) {
    c->set_base(FwElementTriggerBase::type());
    // Takes the type from the context, as this level is a type of its own between the trigger base
    // and FwSourceEventTrigger and is reached through source_event_level_type() instead of a
    // class.
    FwPropertyTable* t = FwPropertyTable::attach(c, c->type);
    FwObject* none = nullptr;
    // Registered through the core-type operation, with FwTimeline named only in the traits. The
    // users of this property cast its value to FwTimeline dynamically and ignore it when the cast
    // gives null.
    fw_declare_property(t, &g_fw_prop_event_source, "SourceObject", &FwPropertyTable::register_core_type_property,
                        new FwObjectTraits(FwTimeline::type()), &none, &FwSourceEventTrigger::on_source_changed);
}
FwType* source_event_level_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSourceEventTriggerBase", fw_type_factory_class, source_event_level_init);
}
void source_event_init(FwTypeInitContext* c) { c->set_base(source_event_level_type()); }
}  // namespace

// ---- declarative conditions -------------------------------------------------------------------

FwType* FwComparisonCondition::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwComparisonCondition", fw_type_factory_class, condition_init);
}
// The registered name differs from the class name here and for several types below, for example
// "FwDataTrigger" for FwComparisonTrigger. Search by the registered string when following a lookup
// by name.
FwType* FwConditionGroup::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwConditionalExpression", fw_type_factory_class, group_init);
}
FwType* FwConditionHolder::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwConditionBehavior", fw_type_factory_class, holder_init);
}
// The collection is a generic type built over FwComparisonCondition; it is created on first use
// and the pointer is kept for later calls.
FwType* fw_type_condition_collection() {
    static FwType* s_type;
    if (!s_type) s_type = fw_type_generic(1, FwComparisonCondition::type());
    return s_type;
}

// ---- comparison trigger -----------------------------------------------------------------------

FwType* FwPropertyChangeTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPropertyChangedTrigger", fw_type_factory_class, change_trigger_init);
}

FwPropertyChangeTrigger::FwPropertyChangeTrigger() { type(); }

void FwPropertyChangeTrigger::on_attached() {
    FwElementTriggerBase::on_attached();
    on_ready();
}

// Bit 1 of state means ready, bit 2 means an input changed before that. If Binding and Value are
// both set before attaching, state goes 0, 2, 2; here it becomes 3, then 1, and evaluate() runs
// once with both values in place. With no earlier change nothing is evaluated on attaching.
void FwPropertyChangeTrigger::on_ready() {
    state |= 1;
    if (state & 2) {
        // The pending bit is cleared before evaluating, so a later call of on_ready() does not
        // replay the same change.
        state &= static_cast<uint8_t>(~2u);
        evaluate();
    }
}

void FwPropertyChangeTrigger::on_input_changed(FwObject* object, const FwPropertyChangedArgs&) {
    auto* t = static_cast<FwPropertyChangeTrigger*>(object);
    if (t->state & 1) {
        t->evaluate();
    } else {
        t->state |= 2;
    }
}

FwType* FwComparisonTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDataTrigger", fw_type_factory_class, comparison_trigger_init);
}

FwComparisonTrigger::FwComparisonTrigger() {
    type();
    // Both sides start as the unset marker and not as null. A property that holds null therefore
    // still counts as changed the first time it is compared with the cached side.
    left.assign(fw_unset_value());
    right.assign(fw_unset_value());
}

FwComparisonTrigger::~FwComparisonTrigger() = default;

// Brings the cached left operand up to date and answers whether it changed. The converter and
// comparer belong to the operand's type, so they are rebuilt only when that type differs from the
// last one, and are both dropped when there is no type.
bool FwComparisonTrigger::refresh_left() {
    FwObject* value = stored_object(this, g_fw_prop_change_trigger_value);
    FwType* t = fw_value_type_of(value);
    if (t != left_type) {
        left_type = t;
        converter.reset();
        comparer.reset();
        if (t) {
            if (fw_type_can_convert(t)) fw_publish(converter, fw_type_converter_create(t));
            FwValueComparer* c = nullptr;
            fw_comparer_for_type(&c, t);
            fw_publish(comparer, c);
        }
    }
    // Unchanged means the same object, or two non-null objects that compare equal. A newly boxed
    // copy of an equal value therefore does not make the trigger fire again.
    if (value == left.get() || (value && left && fw_object_equals(left.get(), value))) return false;
    left.assign(value);
    return true;
}

// Refreshes left operand, right operand and operator, and invokes the actions if at least one
// changed and the comparison holds. It works on changes: repeating the call with the same three
// inputs does nothing, even while the condition is still true.
void FwComparisonTrigger::evaluate() {
    // Must come first, because the right operand below is converted with the left_type and
    // converter that this call sets up.
    const bool left_changed = refresh_left();
    FwObject* value = stored_object(this, g_fw_prop_comparison_right);
    if (value) value->add_ref();
    FwType* right_type = fw_value_type_of(value);
    // Converts the right operand only if the left type does not accept it as it is, for example a
    // text in Value set against a left operand of another type. Without a converter the value is
    // compared unconverted.
    if (left_type && !left_type->accepts(right_type) && converter && value) converter->convert(value, &value);
    bool right_changed = false;
    if (!(value == right.get() || (value && right && fw_object_equals(right.get(), value)))) {
        right.assign(value);
        right_changed = true;
    }
    if (value) value->release();
    bool op_changed = false;
    const int32_t stored_op = stored_int(this, g_fw_prop_comparison_operator);
    if (stored_op != op) {
        op = stored_op;
        op_changed = true;
    }
    // The cached operands and operator are already updated when this exit is taken. A change that
    // arrives while nothing is associated is thus absorbed, and a later call with the same inputs
    // sees no change.
    if (!(left_changed || right_changed || op_changed) || !associated_) return;
    bool fire;
    // Two nulls are the same pointer and so count as equal: Equal fires for them and NotEqual does
    // not. The ordering operators below need both sides to be non-null.
    const bool same = left.get() == right.get() || (left && right && fw_object_equals(left.get(), right.get()));
    double a = 0, b = 0;
    if (fw_text_number(left.get(), &a) && fw_text_number(right.get(), &b)) {
        // Two texts that are both numbers (a document's Binding=7 and Value=10) compare as
        // numbers: 7 < 10, and 7.0 equals 7.
        fire = fw_apply_operator(op, a < b ? -1 : a > b ? 1 : 0);
    } else if (op == 0) {
        fire = same;
    } else if (op == 1) {
        fire = !same;
    } else {
        fire = left && right && comparer && comparer->compare(left.get(), op, right.get());
    }
    if (fire) invoke();
}

// ---- event triggers ---------------------------------------------------------------------------

FwType* FwSourceTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEventTriggerBase", fw_type_factory_class, source_trigger_init);
}

FwSourceTrigger::FwSourceTrigger() : accepted_source_type(fw_core_object_type()) { type(); }
FwSourceTrigger::~FwSourceTrigger() { name_reference_.reset(); }

void FwSourceTrigger::on_attached() {
    attach_actions();
    // A reference created before attaching was resolved while associated() still gave null, so it
    // is resolved again now that there is an element to start from. This has to precede
    // resolve_source(), which reads the object found.
    if (name_reference_) name_reference_->resolve();
    resolve_source(associated_);
}

void FwSourceTrigger::on_detaching() {
    // Runs while the trigger still has its element, because resolve_source() reports a change to
    // source_changed() only if associated_ is set; that report is what lets a derived trigger drop
    // its subscription.
    resolve_source(nullptr);
    detach_actions();
}

// Chooses the source in this order: SourceObject, then the object found for SourceName, then the
// candidate. A null candidate means no source, whatever the properties say. A name that is set but
// not found also gives null and does not fall back to the candidate.
void FwSourceTrigger::resolve_source(FwElement* candidate) {
    FwObject* effective = candidate;
    if (candidate) {
        FwString23 name;
        FwValue::get_string(this, g_fw_prop_source_name, &name);
        if (FwObject* o = stored_object(this, g_fw_prop_source_object)) {
            effective = o;
        } else if (name.size()) {
            effective = stored_object(this, g_fw_prop_named_source);
        }
        name.free_storage();
    }
    if (effective == source) return;
    // An object of an unsuitable type is reported and refused. The previous source and its
    // subscription stay as they were.
    if (effective && accepted_source_type && !accepted_source_type->accepts(effective->get_type())) {
        fw_assert_failed(kFile, 151, 0, "accepted_source_type accepts source", fw_type_name(effective->get_type()),
                         fw_type_name(get_type()));
        return;
    }
    FwObject* old = source;
    // The field is set before source_changed() runs, because code reached from there may read it,
    // as FwTimerTrigger::restart() does.
    source = effective;
    if (associated_) source_changed(old, effective);
}

void FwSourceTrigger::on_source_name_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* t = static_cast<FwSourceTrigger*>(object);
    const char* name = static_cast<const FwString*>(args.new_value)->c_str();
    // The old reference goes first, so that it cannot go on supplying an object for the previous
    // name.
    t->name_reference_.reset();
    if (name && *name) {
        fw_publish(t->name_reference_, fw_name_reference_create(t, g_fw_prop_named_source, name, [](FwObject* owner) {
                       return static_cast<FwSourceTrigger*>(owner)->associated();
                   }));
        if (t->name_reference_) t->name_reference_->resolve();
    } else {
        // With an empty name the object found earlier has to be cleared as well; the final
        // resolve_source() then returns to SourceObject or the associated element.
        FwValue::set_object(t, g_fw_prop_named_source, nullptr);
    }
    t->resolve_source(t->associated());
}

FwType* FwEventTriggerBase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEventTriggerLevel", fw_type_factory_class, event_trigger_base_init);
}

FwType* FwEventTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEventTrigger", fw_type_factory_class, event_trigger_init);
}

FwEventTrigger::FwEventTrigger() { type(); }
FwEventTrigger::~FwEventTrigger() { clear_subscription(); }

// Moves the subscription to the new source. A null source ends with no subscription, as
// subscribe() returns at once for it, which is how detaching disconnects.
void FwEventTrigger::source_changed(FwObject*, FwObject* new_source) {
    clear_subscription();
    FwString23 name;
    FwValue::get_string(this, g_fw_prop_event_name, &name);
    subscribe(new_source, name.c_str());
    name.free_storage();
}

void FwEventTrigger::on_event_name_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* t = static_cast<FwEventTrigger*>(object);
    t->clear_subscription();
    // Takes the name from the change arguments. Before attaching there is nothing to connect, and
    // source_changed() will read the stored name later.
    if (t->associated()) t->subscribe(t->source, static_cast<const FwString*>(args.new_value)->c_str());
}

// Connects to one event at most, a routed event taking precedence over a plain member of the same
// name. It overwrites the bookkeeping fields without releasing anything, so callers run
// clear_subscription() first.
void FwEventTrigger::subscribe(FwObject* from, const char* name) {
    if (!from || !name || !*name) return;
    auto* element = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), from));
    const FwSymbol symbol = fw_element_event_symbol(name);
    if (symbol == kFwNoSymbol) return;  // no event has that name
    // Routed events of interface elements first, from the source's type up to the element class.
    for (const FwType* t = element ? from->get_type() : nullptr; t; t = t->base()) {
        // The walk starts at the most derived type, so an event declared there hides one of the
        // same name on a base. FwElement itself is still searched before the loop stops.
        if (const FwEventId* event = fw_element_event_table_find(t, symbol)) {
            fw_event_add_handler(element, event, FwRoutedHandler::member<&FwEventTrigger::on_event>(this));
            element->lifetime.add(FwLifetimeHandler::member<&FwEventTrigger::on_source_gone>(this));
            sub_element_ = element;
            sub_event_ = event;
            return;
        }
        if (t == FwElement::type()) break;
    }
    // Then the plain event members of the type and its bases.
    FwNotifyEvent* event = fw_find_notify_event(from, symbol);
    if (!event) return;  // nothing of that name: no subscription, no report
    event->add(FwNotifyEvent::Delegate::member<&FwEventTrigger::on_member_event>(this));
    // Two ways to cope with the source's lifetime: an element is not counted but reports its end
    // through the lifetime handler, while any other object is kept alive by a reference.
    // member_counted_ records which one applies, so that clear_subscription() undoes the right
    // one.
    if (element) {
        element->lifetime.add(FwLifetimeHandler::member<&FwEventTrigger::on_source_gone>(this));
        member_counted_ = false;
    } else {
        from->add_ref();
        member_counted_ = true;
    }
    member_source_ = from;
    member_event_ = event;
}

// Undoes whatever subscribe() set up and clears the fields, so a second call does nothing. The
// destructor calls it too, since the handlers hold a pointer to this trigger.
void FwEventTrigger::clear_subscription() {
    if (sub_element_) {
        fw_event_remove_handler(sub_element_, sub_event_, FwRoutedHandler::member<&FwEventTrigger::on_event>(this));
        sub_element_->lifetime.remove(FwLifetimeHandler::member<&FwEventTrigger::on_source_gone>(this));
        sub_element_ = nullptr;
        sub_event_ = nullptr;
    }
    if (member_source_) {
        // The fields are cleared before the release, because dropping the reference may destroy
        // the source together with its event. The local copy is all that is needed from then on.
        FwObject* held = member_source_;
        member_event_->remove(FwNotifyEvent::Delegate::member<&FwEventTrigger::on_member_event>(this));
        member_source_ = nullptr;
        member_event_ = nullptr;
        if (member_counted_) {
            member_counted_ = false;
            held->release();
        } else {
            // An uncounted source was an element when subscribe() stored it, which is what makes
            // this static cast valid.
            static_cast<FwElement*>(held)->lifetime.remove(
                FwLifetimeHandler::member<&FwEventTrigger::on_source_gone>(this));
        }
    }
}

FwType* FwTimerTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTimerTrigger", fw_type_factory_class, timer_trigger_init);
}

FwTimerTrigger::FwTimerTrigger() { type(); }
FwTimerTrigger::~FwTimerTrigger() { cancel(); }

// Can be called repeatedly: an id of -1 means no timer is running. The host that started the timer
// is remembered, so the cancellation goes there and not to whatever view_host() would give now.
void FwTimerTrigger::cancel() {
    if (timer_id >= 0 && timer_host_) timer_host_->cancel_timer(timer_id);
    timer_id = -1;
    timer_host_ = nullptr;
}

void FwTimerTrigger::restart() {
    cancel();
    ticks = 0;
    // Like the event subscription it replaces, a timer runs only for a resolved source (the
    // source is cleared while detaching, which must not start a new timer).
    FwViewHost* host = view_host();
    if (!host || !source) return;
    const int32_t interval = FwValue::get_int(this, g_fw_prop_timer_interval);
    timer_id = host->start_timer(interval, FwTimerCallback::member<&FwTimerTrigger::on_tick>(this));
    // A negative id means the timer did not start; the host is then left null and cancel() has
    // nothing to stop.
    if (timer_id >= 0) timer_host_ = host;
}

// Answers the delay for the timer, or 0 when it is finished. With TotalTicks 3 the first two ticks
// make ticks 1 and 2 and answer the interval; the third makes it 3, answers 0 and invokes the
// actions one last time. Zero or a negative TotalTicks skips the counting, so the trigger goes on
// ticking.
int32_t FwTimerTrigger::on_tick() {
    int32_t answer = FwValue::get_int(this, g_fw_prop_timer_interval);
    const int32_t repeat = FwValue::get_int(this, g_fw_prop_timer_repeat);
    if (repeat > 0) {
        ticks += 1;
        if (ticks >= repeat) {
            answer = 0;
            // The finished timer is forgotten before invoke(). If an action restarts the trigger,
            // cancel() finds nothing to stop and the id of the new timer is not overwritten
            // afterwards.
            timer_id = -1;
            timer_host_ = nullptr;
        }
    }
    invoke();
    return answer;
}

void FwTimerTrigger::on_detaching() {
    // The timer is stopped before the source is cleared and the actions are detached, so no tick
    // can reach actions that are already gone.
    cancel();
    resolve_source(nullptr);
    detach_actions();
}

// ---- keyboard triggers ------------------------------------------------------------------------

const FwEventId* fw_key_event_of_edge(int32_t edge) { return edge == 0 ? &g_fw_event_key_down : &g_fw_event_key_up; }

// A modifier counts as down if the low bit is set in either word of its pair. Control and Alt held
// together give 4 + 1 = 5, the index of "ControlAlt" in kModifierNames.
int32_t fw_modifier_mask(const FwModifierState& s) {
    auto down = [&](uint32_t pair) { return ((s.words[pair][0] | s.words[pair][1]) & 1u) != 0; };
    return (down(kFwModifierControl) ? 4 : 0) + (down(kFwModifierShift) ? 2 : 0) + (down(kFwModifierAlt) ? 1 : 0);
}

FwType* FwButtonTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwButtonTrigger", fw_type_factory_class, button_trigger_init);
}

FwButtonTrigger::FwButtonTrigger() { type(); }
FwButtonTrigger::~FwButtonTrigger() { unwatch(); }

void FwButtonTrigger::on_attached() {
    attach_actions();
    watch();
}

void FwButtonTrigger::on_detaching() {
    unwatch();
    detach_actions();
}

void FwButtonTrigger::watch() {
    FwElement* e = associated_;
    // Listens at the root element unless AttachToSelf is set, so by default the key need not be
    // aimed at the associated element.
    if (e && !FwValue::get_bool(this, g_fw_prop_button_self)) e = fw_element_root(e);
    watched = e;
    if (!e) return;
    // The chosen event is remembered so that unwatch() removes the handler from the same one, even
    // if Edge has been changed since. Such a change takes effect at the next watch().
    watched_event_ = fw_key_event_of_edge(stored_int(this, g_fw_prop_button_edge));
    fw_event_add_handler(e, watched_event_, FwRoutedHandler::member<&FwButtonTrigger::on_key>(this));
    e->lifetime.add(FwLifetimeHandler::member<&FwButtonTrigger::on_watched_gone>(this));
}

void FwButtonTrigger::unwatch() {
    if (!watched) return;
    watched->lifetime.remove(FwLifetimeHandler::member<&FwButtonTrigger::on_watched_gone>(this));
    fw_event_remove_handler(watched, watched_event_, FwRoutedHandler::member<&FwButtonTrigger::on_key>(this));
    watched = nullptr;
    watched_event_ = nullptr;
}

void FwButtonTrigger::on_key(FwObject*, void* args) {
    const auto* key = static_cast<const FwKeyEventArgs*>(args);
    // Button values are stored relative to kFwButtonKeyOffset, so the offset is added before
    // comparing with the key code. The edge needs no test, as the handler sits only on the event
    // for that edge.
    if (key && key->key_code == stored_int(this, g_fw_prop_button) + kFwButtonKeyOffset) invoke();
}

FwType* FwKeyTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwKeyTrigger", fw_type_factory_class, key_trigger_init);
}

FwKeyTrigger::FwKeyTrigger() { type(); }
// The stored edge is still the one subscribed with, because on_edge_changed() moves the
// subscription whenever it changes.
FwKeyTrigger::~FwKeyTrigger() { unsubscribe(stored_int(this, g_fw_prop_key_edge)); }

int32_t FwKeyTrigger::key_value() const { return stored_int(const_cast<FwKeyTrigger*>(this), g_fw_prop_key); }
void FwKeyTrigger::set_key_value(int32_t v) { FwValue::set_enum(this, g_fw_prop_key, FwBoxedKeyCode::enum_type(), v); }
int32_t FwKeyTrigger::modifiers_value() const {
    return stored_int(const_cast<FwKeyTrigger*>(this), g_fw_prop_key_modifiers);
}
void FwKeyTrigger::set_modifiers_value(int32_t v) {
    FwValue::set_enum(this, g_fw_prop_key_modifiers, FwBoxedModifierMask::enum_type(), v);
}

void FwKeyTrigger::on_attached() {
    attach_actions();
    subscribe();
}

void FwKeyTrigger::on_detaching() {
    unsubscribe(stored_int(this, g_fw_prop_key_edge));
    detach_actions();
}

// Records the element in source_element, which both unsubscribe() and the modifier check in
// on_key() rely on. It does not remove an earlier subscription, so the change handlers call
// unsubscribe() before it.
void FwKeyTrigger::subscribe() {
    FwElement* e = associated_;
    if (!FwValue::get_bool(this, g_fw_prop_key_use_associated)) e = fw_element_root(e);
    source_element = e;
    if (!e) return;
    fw_event_add_handler(e, fw_key_event_of_edge(stored_int(this, g_fw_prop_key_edge)),
                         FwRoutedHandler::member<&FwKeyTrigger::on_key>(this));
    e->lifetime.add(FwLifetimeHandler::member<&FwKeyTrigger::on_source_gone>(this));
}

// The edge has to be the one in force when subscribe() ran, because the event is worked out again
// from it and not remembered. With no source element the call does nothing.
void FwKeyTrigger::unsubscribe(int32_t edge) {
    if (!source_element) return;
    source_element->lifetime.remove(FwLifetimeHandler::member<&FwKeyTrigger::on_source_gone>(this));
    fw_event_remove_handler(source_element, fw_key_event_of_edge(edge),
                            FwRoutedHandler::member<&FwKeyTrigger::on_key>(this));
    source_element = nullptr;
}

void FwKeyTrigger::on_source_gone(FwElement*) { unsubscribe(stored_int(this, g_fw_prop_key_edge)); }

void FwKeyTrigger::on_scope_changed(FwObject* object, const FwPropertyChangedArgs&) {
    auto* t = static_cast<FwKeyTrigger*>(object);
    t->unsubscribe(stored_int(t, g_fw_prop_key_edge));
    t->subscribe();
}

void FwKeyTrigger::on_edge_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* t = static_cast<FwKeyTrigger*>(object);
    int32_t old_edge = 0;
    // The property already holds the new edge here, while the handler still sits on the event of
    // the old one. For a change from Pressed to Released, 0 is read from the arguments to remove
    // the key-down handler, and subscribe() then adds the key-up handler.
    std::memcpy(&old_edge, args.old_value, 4);
    t->unsubscribe(old_edge);
    t->subscribe();
}

void FwKeyTrigger::on_key(FwObject*, void* args) {
    const auto* key = static_cast<const FwKeyEventArgs*>(args);
    if (!key || key->key_code != stored_int(this, g_fw_prop_key)) return;
    keyboard_reads += 1;
    const FwModifierState* state = fw_keyboard_state_of(source_element);
    // The modifiers must match exactly. With Modifiers at 0 the trigger does not fire while Shift
    // is held (mask 2), and with Control (4) it does not fire for Control and Shift together (6).
    if (fw_modifier_mask(*state) == stored_int(this, g_fw_prop_key_modifiers)) invoke();
}

// ---- source-event trigger ---------------------------------------------------------------------

FwType* FwSourceEventTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwStoryboardCompletedTrigger", fw_type_factory_class, source_event_init);
}

FwSourceEventTrigger::FwSourceEventTrigger() : FwElementTriggerBase(FwElement::type()) { type(); }
FwSourceEventTrigger::~FwSourceEventTrigger() { unsubscribe(); }

// Moves the completion handler from the old timeline to the new one. Subscribing depends on the
// property alone and not on attaching, so the destructor is where the last handler is removed.
void FwSourceEventTrigger::on_source_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* t = static_cast<FwSourceEventTrigger*>(object);
    const auto d = FwEvent<void(FwObject*)>::Delegate::member<&FwSourceEventTrigger::on_notified>(t);
    // The arguments point to the stored object pointer and may be null themselves, hence the test
    // before reading through them. A value that is not a timeline is left out.
    auto* old_source = static_cast<FwTimeline*>(
        fw_dynamic_cast(FwTimeline::type(), args.old_value ? *static_cast<FwObject* const*>(args.old_value) : nullptr));
    auto* new_source = static_cast<FwTimeline*>(
        fw_dynamic_cast(FwTimeline::type(), args.new_value ? *static_cast<FwObject* const*>(args.new_value) : nullptr));
    if (old_source) old_source->completed.remove(d);
    if (new_source) new_source->completed.add(d);
}

void FwSourceEventTrigger::unsubscribe() {
    auto* s = static_cast<FwTimeline*>(fw_dynamic_cast(FwTimeline::type(), stored_object(this, g_fw_prop_event_source)));
    if (s) s->completed.remove(FwEvent<void(FwObject*)>::Delegate::member<&FwSourceEventTrigger::on_notified>(this));
}

void FwSourceEventTrigger::copy_settings_from(FwElementDerivedA* from) {
    auto* t = static_cast<FwSourceEventTrigger*>(fw_dynamic_cast(FwSourceEventTrigger::type(), from));
    if (!t) return;
    copy_actions(t);
    // Setting the property runs on_source_changed(), so the copy subscribes to the timeline's
    // completion without further work here. A source that is null leaves this trigger's own
    // setting untouched.
    if (FwObject* s = stored_object(t, g_fw_prop_event_source)) FwValue::set_boxed(this, g_fw_prop_event_source, s);
}

namespace {
// Base classes need not be listed before derived ones for their sake: a type-init fetches its base
// through that class's type(), which creates it on demand. A new trigger or condition type belongs
// in this list as well.
const FwTypeRegistration s_trigger_types[] = {
    FwTypeRegistration([] { FwBoxedComparisonOperator::boxed_type(); }),
    FwTypeRegistration([] { FwBoxedConditionCombination::boxed_type(); }),
    FwTypeRegistration([] { FwBoxedButtonEdge::boxed_type(); }),
    FwTypeRegistration([] { FwBoxedButton::boxed_type(); }),
    FwTypeRegistration([] { FwBoxedKeyCode::boxed_type(); }),
    FwTypeRegistration([] { FwBoxedModifierMask::boxed_type(); }),
    FwTypeRegistration([] { FwComparisonCondition::type(); }),
    FwTypeRegistration([] { fw_type_condition_collection(); }),
    FwTypeRegistration([] { FwConditionGroup::type(); }),
    FwTypeRegistration([] { FwConditionHolder::type(); }),
    FwTypeRegistration([] { FwPropertyChangeTrigger::type(); }),
    FwTypeRegistration([] { FwComparisonTrigger::type(); }),
    FwTypeRegistration([] { FwSourceTrigger::type(); }),
    FwTypeRegistration([] { FwEventTriggerBase::type(); }),
    FwTypeRegistration([] { FwEventTrigger::type(); }),
    FwTypeRegistration([] { FwTimerTrigger::type(); }),
    FwTypeRegistration([] { FwButtonTrigger::type(); }),
    FwTypeRegistration([] { FwKeyTrigger::type(); }),
    FwTypeRegistration([] { FwSourceEventTrigger::type(); }),
};
}  // namespace
