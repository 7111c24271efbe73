/*
 * Implements the actions that triggers run on user interface elements: writing a property,
 * controlling a timeline, changing a visual state, executing a command, removing or focusing an
 * element and a few smaller ones. Each type getter declares the action's properties through an
 * init callback, which fills the shared property handles; invoke() later reads its settings
 * through those handles and acts on the associated element or on the target. The set-property
 * action has the longest path: it looks the name up on the target's type, converts the value for
 * what it found, keeps both for later runs, then checks and writes.
 */
#include "objects/interaction/fw_actions.h"

#include <cstdio>

#include "objects/interaction/fw_comparers.h"
#include "objects/interaction/fw_converters.h"
#include "objects/program/fw_values.h"
#include "objects/view_model_base.h"

// These handles are filled by the init callbacks below when the owning types are created, so a
// type getter has to run before its handles are used.
FwProperty* g_fw_prop_set_name;
FwProperty* g_fw_prop_set_value;
FwProperty* g_fw_prop_set_tagged;
FwProperty* g_fw_prop_set_flag;
FwProperty* g_fw_prop_set_converter;
FwProperty* g_fw_prop_set_converter_parameter;
FwProperty* g_fw_prop_timeline_target;
FwProperty* g_fw_prop_action_level_text;
FwProperty* g_fw_prop_control_operation;
FwProperty* g_fw_prop_state_name;
FwProperty* g_fw_prop_state_transitions;
FwProperty* g_fw_prop_command;
FwProperty* g_fw_prop_command_parameter;
FwProperty* g_fw_prop_state_groups;
FwProperty* g_fw_prop_control_flag;
FwProperty* g_fw_prop_action_text;
FwProperty* g_fw_prop_action_number;
// Receives the text and number of FwTextNumberAction. While it is null the action does nothing.
FwTextNumberSink g_fw_text_number_sink = nullptr;
// Kept as a named object because its address is handed over as the default of the "Duration"
// property.
const float kFwTextNumberDefault = 3.0f;

namespace {
// Goes with each report as its place. Apart from a single __LINE__ in the state action, the report
// numbers passed beside it are fixed, so moving code does not change them.
constexpr const char kFile[] = "objects/interaction/fw_actions.cpp";
// A name's position is its stored value: FwTargetControlAction::invoke() switches on 0 for "Begin"
// up to 5 for "SkipToFill". Reordering the names changes what existing values do.
const char* const kOperationNames[] = {"Begin", "Stop", "TogglePlayPause", "Pause", "Resume", "SkipToFill"};
}  // namespace

// The count has to match the number of entries in kOperationNames.
const FwEnumDescription kFwTargetControlOperationEnum = {"FwControlStoryboardOption", kOperationNames, 6};
using FwBoxedControlOperation = FwBoxedEnum<kFwTargetControlOperationEnum>;

namespace {
// Returns the object as the property's storage holds it, or null when there is no storage. No
// reference is added, so a caller that keeps the object or runs code that may replace it must take
// its own.
FwObject* stored_object(FwObject* object, FwProperty* property) {
    void* slot = fw_property_storage(object, property, sizeof(FwObject*));
    return slot ? *static_cast<FwObject**>(slot) : nullptr;
}

// Casts by the framework's type records rather than by C++ type information, and gives null when
// the object is not a T.
template <typename T>
T* as(FwObject* object) {
    return static_cast<T*>(fw_dynamic_cast(T::type(), object));
}

// Declares an object property whose default is null. A null type means that the property is
// declared with the core object type, while the traits still receive the null.
void declare_object(FwPropertyTable* t, FwProperty** id, const char* name, FwType* type,
                    FwPropertyChangedHandler handler) {
    FwObject* none = nullptr;
    fw_declare_property(t, id, name, type ? type : fw_core_object_type(), new FwObjectTraits(type), &none, handler);
}

void set_name_changed(FwObject* o, const FwPropertyChangedArgs& a) { FwSetPropertyAction::on_name_changed(o, a); }
void set_value_changed(FwObject* o, const FwPropertyChangedArgs& a) { FwSetPropertyAction::on_value_changed(o, a); }
void nothing_changed(FwObject*, const FwPropertyChangedArgs&) {}

void targeted_level_init(FwTypeInitContext* c) { c->set_base(FwTargetedAction::type()); }
// A level between the targeted action and the set-property action; it has no properties of its
// own.
FwType* set_property_level_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwChangePropertyActionBase", fw_type_factory_class, targeted_level_init);
}

void set_property_init(FwTypeInitContext* c) {
    c->set_base(set_property_level_type());
    FwPropertyNameRecord::attach(c, "Converter");
    // The type getter is called again from inside its own init callback, so this relies on the
    // getter answering while the type is still being set up.
    FwPropertyTable* t = FwPropertyTable::attach(c, FwSetPropertyAction::type());
    const FwString23 empty;
    fw_declare_property(t, &g_fw_prop_set_name, "PropertyName", fw_type_string_value(), new FwStringTraits(), &empty,
                        &set_name_changed);
    declare_object(t, &g_fw_prop_set_value, "Value", nullptr, &set_value_changed);
    // The tagged property is named after its type instead of by a literal, so renaming that type
    // renames the property.
    const FwTaggedValue none{0, 0};
    fw_declare_property(t, &g_fw_prop_set_tagged, fw_type_name(fw_type_tagged_value()), fw_type_tagged_value(),
                        new FwTaggedTraits(), &none, &nothing_changed);
    const uint8_t no = 0;
    fw_declare_property(t, &g_fw_prop_set_flag, "Increment", fw_type_bool_value(), new FwBoolTraits(), &no,
                        &nothing_changed);
    declare_object(t, &g_fw_prop_set_converter, "Converter", FwValueConverterInterface::type(), nullptr);
    declare_object(t, &g_fw_prop_set_converter_parameter, "ConverterParameter", nullptr, nullptr);
}

void element_action_level_init(FwTypeInitContext* c) { c->set_base(FwAction::type()); }
void text_action_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_action_level());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwTextAction::type());
    const FwString23 empty;
    fw_declare_property(t, &g_fw_prop_action_level_text, "Text", fw_type_string_value(), new FwStringTraits(), &empty,
                        nullptr);
}
void timeline_action_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_action_level());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwTimelineAction::type());
    FwObject* none = nullptr;
    fw_declare_property(t, &g_fw_prop_timeline_target, "Storyboard", &FwPropertyTable::register_core_type_property,
                        new FwObjectTraits(FwTimeline::type()), &none, nullptr);
}
void target_control_init(FwTypeInitContext* c) {
    c->set_base(FwTimelineAction::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwTargetControlAction::type());
    // 0 is "Begin", so an action whose operation was not set starts its timeline.
    const int32_t zero = 0;
    fw_declare_property(t, &g_fw_prop_control_operation, "ControlStoryboardOption",
                        FwBoxedControlOperation::enum_type(), new FwEnumTraits<kFwTargetControlOperationEnum>(),
                        &zero, nullptr);
}

void state_action_init(FwTypeInitContext* c) {
    c->set_base(FwTargetedAction::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwStateAction::type());
    const FwString23 empty;
    fw_declare_property(t, &g_fw_prop_state_name, "StateName", fw_type_string_value(), new FwStringTraits(), &empty,
                        nullptr);
    // Transitions are on unless the action turns them off.
    const uint8_t yes = 1;
    fw_declare_property(t, &g_fw_prop_state_transitions, "UseTransitions", fw_type_bool_value(), new FwBoolTraits(),
                        &yes, nullptr);
}
void command_action_init(FwTypeInitContext* c) {
    c->set_base(FwTargetedAction::type());
    // "CommandName" is a member reached through a getter and a setter, not a declared property.
    // Its text lies in command_name, which names_command() and invoke() read directly.
    FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, "CommandName",
                                 fw_getter<&FwCommandAction::command_name_text>(),
                                 fw_setter<&FwCommandAction::set_command_name_text>());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwCommandAction::type());
    declare_object(t, &g_fw_prop_command, "Command", nullptr, nullptr);
    declare_object(t, &g_fw_prop_command_parameter, "CommandParameter", nullptr, nullptr);
}
void targeted_only_init(FwTypeInitContext* c) { c->set_base(FwTargetedAction::type()); }

// Declares two attached properties that are stored on elements: the state groups, and the flag
// that FwSetFlagAction sets. Both handles come from this callback, so code that uses them first
// calls state_manager_type().
void state_groups_init(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwPropertyTable* t = FwPropertyTable::attach(c, c->type);
    FwObject* none = nullptr;
    fw_register_attached_property(t, &g_fw_prop_state_groups, "VisualStateGroups", FwCollection::type(),
                                  new FwObjectTraits(FwCollection::type()), &none);
    const uint8_t no = 0;
    fw_register_attached_property(t, &g_fw_prop_control_flag, "IsDefaulted", fw_type_bool_value(), new FwBoolTraits(),
                                  &no);
}
FwType* state_manager_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwVisualStateManager", fw_type_factory_class, state_groups_init);
}

void set_flag_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_action_level());
    // invoke() writes g_fw_prop_control_flag, which the state manager's init fills, so that type
    // is created along with this one.
    state_manager_type();
}
void text_number_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_action_level());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwTextNumberAction::type());
    const FwText512 text("Notice");
    fw_declare_property(t, &g_fw_prop_action_text, "Message", fw_type_text512(), new FwText512Traits(), &text,
                        nullptr);
    fw_declare_property(t, &g_fw_prop_action_number, "Duration", fw_type_float_value(), new FwFloatTraits(),
                        &kFwTextNumberDefault, nullptr);
}

FwElement* as_element(FwObject* o) { return as<FwElement>(o); }
}  // namespace

FwType* fw_type_element_action_level() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwElementTriggerAction", fw_type_factory_class, element_action_level_init);
}

FwType* FwTextAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextTriggerAction", fw_type_factory_class, text_action_init);
}

// ---- set-property action ----------------------------------------------------------------------

FwType* FwSetPropertyAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwChangePropertyAction", fw_type_factory_class, set_property_init);
}

// Asking for the type here has the property handles set up by the time an instance exists.
FwSetPropertyAction::FwSetPropertyAction() : FwTargetedAction(FwElement::type(), fw_core_object_type()) { type(); }
FwSetPropertyAction::~FwSetPropertyAction() = default;

namespace {
// Report lines of the set-property action's own checks beside the lookups': a target name that
// names no element, and a value its property or member cannot take.
constexpr int32_t kNoTargetLine = 191;
// Reported by apply() when takes() turns the value down.
constexpr int32_t kValueRefusedLine = 213;
// The command action's: a command name that names no command member.
constexpr int32_t kNoCommandLine = 236;

// A value as reports show it: a text in quotes, anything else by its type.
std::string value_description(FwObject* value) {
    if (!value) return "no value";
    FwString23 text;
    if (FwStringTraits().unbox(value, &text)) return "'" + std::string(text.c_str(), text.size()) + "'";
    return std::string("a value of type ") + fw_type_name(value->get_type());
}

// Reads a text property into an ordinary string. The copy is made before free_storage(), as
// c_str() refers to the storage being given back.
std::string name_text(FwObject* action, FwProperty* property) {
    FwString23 name;
    FwValue::get_string(action, property, &name);
    std::string text(name.c_str(), name.size());
    name.free_storage();
    return text;
}
}  // namespace

void FwSetPropertyAction::invoke(uintptr_t) {
    FwObject* t = target();
    if (!associated_) return;
    if (!t) {
        // An attached action has a target unless its target name names no element: said, as
        // nothing is written.
        const std::string wanted = name_text(this, g_fw_prop_target_name);
        // A target object that is set, or an empty name, rules out a misspelled name, so those
        // cases end without a report. Otherwise the details read like "TargetName=Foo" and
        // "PropertyName=Bar".
        if (!wanted.empty() && !fw_get_object_value(this, g_fw_prop_target_object)) {
            const std::string target_name = "TargetName=" + wanted;
            const std::string property_name = "PropertyName=" + name_text(this, g_fw_prop_set_name);
            fw_assert_failed(kFile, kNoTargetLine, 0, "the target name names an element", target_name.c_str(),
                             property_name.c_str());
        }
        return;
    }
    // The lookup runs when nothing is kept from an earlier run. A successful one is reused until
    // the property name changes.
    if (!found_property && !found_member) {
        // resolve() also answers true after a failed lookup, so its result says whether to prepare
        // the value, not whether something was found. The handles are therefore tested once more.
        if (resolve()) prepare_value();
        if (!found_property && !found_member) return;
    }
    const FwTaggedValue tagged = FwValue::get_tagged(this, g_fw_prop_set_tagged);
    if (tagged.kind == 1) {
        fw_assert_failed(kFile, 103, 0, "duration kind != 1");
    } else if (FwValue::get_bool(this, g_fw_prop_set_flag)) {
        fw_assert_failed(kFile, 108, 0, "!increment");
    }
    apply(t);
}

// Looks the property name up on the target's type and sets at most one of found_property and
// found_member. The result tells the caller to prepare the value again: true when the value type
// changed or the lookup failed, false when the type is the same and both the converter and the
// prepared value still fit.
bool FwSetPropertyAction::resolve() {
    resolutions += 1;
    // Taken before the handles are cleared, for the comparison with the new type at the end.
    FwType* old_type = found_member ? found_member->value_type : found_property ? found_property->value_type : nullptr;
    found_member = nullptr;
    found_property = nullptr;
    FwType* new_type = nullptr;
    if (FwObject* t = target()) {
        FwType* type_of_target = t->get_type();
        FwString23 name;
        FwValue::get_string(this, g_fw_prop_set_name, &name);
        // A name no type declares has no symbol, and none is made for it.
        const FwSymbol symbol = name.size() ? fw_symbol_lookup(name.c_str()) : kFwNoSymbol;
        // The branches run in a fixed order, and two of them assign while they test. A property is
        // looked for first and a member after that, so a property hides a member of the same name.
        bool failed = false;
        if (name.size() == 0) {
            fw_assert_failed(kFile, 154, 0, "property name", name.c_str(), fw_type_name(type_of_target));
            failed = true;
        } else if (symbol != kFwNoSymbol && (found_property = fw_type_find_property(type_of_target, symbol))) {
            // A property that actions may not write ends the lookup; it does not fall through to a
            // member of that name.
            if (found_property->flags & kFwPropertyNoActionWrite) {
                fw_assert_failed(kFile, 163, 0, "property may be written", fw_type_name(type_of_target), name.c_str());
                failed = true;
            } else {
                new_type = found_property->value_type;
            }
        } else if (symbol == kFwNoSymbol || !(found_member = fw_type_find_member(type_of_target, symbol))) {
            // Said at every run: the next run looks the name up again.
            fw_assert_failed_each_call(kFile, 185, "a property or member of that name on the target's type",
                                       name.c_str(), fw_type_name(type_of_target));
            failed = true;
        } else if (found_member->read_only()) {
            fw_assert_failed(kFile, 176, 0, "member may be written", fw_type_name(type_of_target), name.c_str());
            failed = true;
        } else {
            new_type = found_member->value_type;
        }
        name.free_storage();
        if (failed) {
            // Nothing is kept: the next invocation looks the name up again.
            found_member = nullptr;
            found_property = nullptr;
            // The old converter stays in place here, but prepare_value() does not use it while no
            // value type is known.
            return true;
        }
    }
    if (new_type == old_type) return false;
    // The converter belongs to the previous value type and is dropped even when the new type has
    // none. Without a converter the value is passed on as it was given.
    converter.reset();
    if (new_type && fw_type_can_convert(new_type)) fw_publish(converter, fw_type_converter_create(new_type));
    return true;
}

// Turns the "Value" property into the form the found property or member accepts. It runs when the
// value changes and again after resolve(). If the text "12" is set before the name was looked up,
// it is first kept as text, since no value type is known; once resolve() finds a number property,
// the second pass hands it to the converter.
void FwSetPropertyAction::prepare_value() {
    FwObject* value = stored_object(this, g_fw_prop_set_value);
    // This reference belongs to the local variable, which convert() uses as both input and output.
    // The release at the end gives back whichever object the variable holds by then, after
    // prepared has been assigned.
    if (value) value->add_ref();
    FwType* value_type = found_member ? found_member->value_type : found_property ? found_property->value_type : nullptr;
    if (value_type && !value_type->accepts(fw_value_type_of(value)) && converter && value) {
        converter->convert(value, &value);
    }
    prepared.assign(value);
    if (value) value->release();
}

// Hands out a counted reference, or null, and apply() adopts it. That is why the paths returning
// the prepared value add a reference, while a converter's result is passed on with the one it came
// with.
FwObject* FwSetPropertyAction::value_to_write() const {
    auto* self = const_cast<FwSetPropertyAction*>(this);
    FwObject* value = prepared.get();
    auto* value_converter = static_cast<FwValueConverterInterface*>(
        fw_dynamic_cast(FwValueConverterInterface::type(), fw_get_object_value(self, g_fw_prop_set_converter)));
    if (!value_converter) {
        if (value) value->add_ref();
        return value;
    }
    // The user's converter first gets the value as it was given. If it declines, it gets the
    // prepared form, unless both are the same object and a second attempt would be pointless.
    FwObject* given = stored_object(self, g_fw_prop_set_value);
    FwObject* parameter = fw_get_object_value(self, g_fw_prop_set_converter_parameter);
    FwObject* out = nullptr;
    if (!value_converter->convert(given, nullptr, parameter, &out) &&
        (value == given || !value_converter->convert(value, nullptr, parameter, &out))) {
        // A converter that takes neither form leaves the value as prepared.
        if (value) value->add_ref();
        return value;
    }
    // The user's converter need not know the target's type, so a result of a kind the target does
    // not accept goes through the type's own converter as well.
    FwType* value_type = found_member ? found_member->value_type : found_property ? found_property->value_type : nullptr;
    if (out && value_type && !value_type->accepts(fw_value_type_of(out)) && converter) converter->convert(out, &out);
    return out;
}

// Tells whether the found property or member can store the value on this target. It writes nothing
// to the target, so apply() can still refuse.
bool FwSetPropertyAction::takes(FwObject* t, FwObject* value) const {
    if (!value && !takes_no_value(found_member, found_property)) return false;
    if (found_member) return found_member->takes(value);
    // The check gets the address of a local copy, so a replacement made through it does not reach
    // the caller's value; the yes or no is what counts here.
    FwObject* checked = value;
    return found_property && fw_property_check_object(t, &checked, found_property);
}

// Tells whether null may be written. Members must hold an object, as a field or through an
// accessor. Properties pass when their value type has no converter from other forms and is not the
// long text type.
bool FwSetPropertyAction::takes_no_value(const FwMemberRecord* member, const FwProperty* property) {
    if (member) return member->kind() == FwMemberKind::kObjectField || member->kind() == FwMemberKind::kObjectAccessor;
    // A property of numbers, flags, texts or enumeration values would store its zero value.
    return property && !fw_type_can_convert(property->value_type) && property->value_type != fw_type_text512();
}

void FwSetPropertyAction::apply(FwObject* t) {
    FwPtr<FwObject> value = FwPtr<FwObject>::adopt(value_to_write());
    // The test for a found property or member comes first because takes() also answers false when
    // there is neither; that case belongs to the last branch, which has its own report.
    if ((found_member || found_property) && !takes(t, value.get())) {
        // A value the member would store as zero (or the property would not store): refused, so
        // that what the target holds is not lost.
        const std::string where = name_text(this, g_fw_prop_set_name) + " of " + fw_type_name(t->get_type());
        fw_assert_failed(kFile, kValueRefusedLine, 0, "a value the member can take",
                         value_description(value.get()).c_str(), where.c_str());
        return;
    }
    if (found_member) {
        found_member->set_from_box(t, value.get());
    } else if (found_property) {
        FwValue::set_boxed(t, found_property, value.get());
    } else {
        fw_assert_failed(kFile, 209, 0, "property or member found");
    }
}

// A trial of the write for a given target: it repeats the lookup, the conversion and the check
// with local variables and leaves the target and the action's kept state alone. An empty text
// means no objection, which includes the cases it does not judge: no target, a converter of the
// user's, or a name that is unknown or may not be written.
std::string FwSetPropertyAction::refusal_on(FwObject* t) const {
    if (!t || fw_get_object_value(const_cast<FwSetPropertyAction*>(this), g_fw_prop_set_converter)) return {};
    auto* self = const_cast<FwSetPropertyAction*>(this);
    const std::string name = name_text(self, g_fw_prop_set_name);
    const FwSymbol symbol = name.empty() ? kFwNoSymbol : fw_symbol_lookup(name.c_str());
    if (symbol == kFwNoSymbol) return {};
    FwType* type_of_target = t->get_type();
    FwProperty* property = fw_type_find_property(type_of_target, symbol);
    // Same precedence as in resolve(): a member is looked for when no property has the name.
    FwMemberRecord* member = property ? nullptr : fw_type_find_member(type_of_target, symbol);
    // Names the run reports (none, or one the action may not write) are left to it.
    if (property ? (property->flags & kFwPropertyNoActionWrite) != 0 : !member || member->read_only()) return {};
    FwType* value_type = member ? member->value_type : property->value_type;
    FwObject* given = stored_object(self, g_fw_prop_set_value);
    // A missing value is settled before the conversion, which has nothing to work on. Where null
    // is allowed, the code goes on to the ordinary check.
    if (!given && !takes_no_value(member, property))
        return "no Value for " + name + " of " + fw_type_name(type_of_target);
    // This pointer takes its own reference to the given value, whereas the converted object below
    // is adopted with the reference it came with.
    FwPtr<FwObject> value(given);
    if (value && value_type && !value_type->accepts(fw_value_type_of(value.get())) && fw_type_can_convert(value_type)) {
        // The conversion the action's value gets once its member is found.
        FwPtr<FwTypeConverter> converter = FwPtr<FwTypeConverter>::adopt(fw_type_converter_create(value_type));
        // If the conversion fails, value stays the given object, and the check below judges that
        // one.
        FwObject* converted = nullptr;
        if (converter && converter->convert(value.get(), &converted)) value = FwPtr<FwObject>::adopt(converted);
    }
    FwObject* checked = value.get();
    const bool taken = member ? member->takes(value.get()) : fw_property_check_object(t, &checked, property);
    if (taken) return {};
    // The text shows the value as it was given, not the converted one, for instance "bad value
    // 'abc' for Width of" followed by the type's name.
    std::string why = "bad value " + value_description(given) + " for " + name + " of " + fw_type_name(type_of_target);
    float number = 0;
    // Bounds exist on members, not on properties, and are worth showing when the refused value is
    // a number.
    if (member && value && FwFloatTraits().unbox(value.get(), &number)) {
        // A number outside the member's bound: the bound is said.
        const FwMemberRecord::NumberBound& b = member->number_bound;
        // The longer text needs at most 16 + 16 + 4 + 16 + 1 = 53 characters, as %.9g prints no
        // more than 16 for a number, so it fits with its terminator.
        char bound[96];
        // Limits spanning the whole float range mean that no narrower bound was set, so the text
        // asks for a finite number instead of printing the two extremes.
        if (b.lowest == -FLT_MAX && b.highest == FLT_MAX) std::snprintf(bound, sizeof bound, " (a finite number)");
        else std::snprintf(bound, sizeof bound, " (a number from %.9g to %.9g)", b.lowest, b.highest);
        why += bound;
    }
    return why;
}

// Forgets what the old name led to, which makes the next invoke() look the new one up. The
// converter and the prepared value stay until then.
void FwSetPropertyAction::on_name_changed(FwObject* object, const FwPropertyChangedArgs&) {
    auto* a = static_cast<FwSetPropertyAction*>(object);
    a->found_member = nullptr;
    a->found_property = nullptr;
}

// Prepares against whatever is found at this moment. If nothing is, the value is kept unconverted
// and invoke() prepares it again after its lookup.
void FwSetPropertyAction::on_value_changed(FwObject* object, const FwPropertyChangedArgs&) {
    static_cast<FwSetPropertyAction*>(object)->prepare_value();
}

// ---- target control ---------------------------------------------------------------------------

FwType* FwTimelineAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwStoryboardAction", fw_type_factory_class, timeline_action_init);
}

FwType* FwTargetControlAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlStoryboardAction", fw_type_factory_class, target_control_init);
}

void FwTargetControlAction::invoke(uintptr_t) {
    // The cast filters out an object that is not a timeline, and the action then does nothing.
    auto* timeline = as<FwTimeline>(stored_object(this, g_fw_prop_timeline_target));
    if (!timeline || !associated_) return;
    switch (FwValue::get_int(this, g_fw_prop_control_operation)) {
        case 0: timeline->begin(associated_); break;
        case 1: timeline->stop(); break;
        case 2:
            // The paused state is asked first: a paused timeline resumes, a running one pauses,
            // and one that is neither begins from the associated element.
            if (timeline->is_paused()) {
                timeline->resume();
            } else if (timeline->is_running()) {
                timeline->pause();
            } else {
                timeline->begin(associated_);
            }
            break;
        case 3: timeline->pause(); break;
        case 4: timeline->resume(); break;
        // Skipping to the end is reported and leaves the timeline as it is.
        case 5: fw_assert_failed(kFile, 125, 0, "operation != skip to fill"); break;
        default: break;
    }
}

// Makes this action control the timeline the other one controls. Without another action, or when
// its object is not a timeline, this action keeps its own.
void FwTargetControlAction::adopt_target(FwTargetControlAction* other) {
    FwObject* t = other ? stored_object(other, g_fw_prop_timeline_target) : nullptr;
    if (t && fw_dynamic_cast(FwTimeline::type(), t)) FwValue::set_boxed(this, g_fw_prop_timeline_target, t);
}

// ---- visual states ----------------------------------------------------------------------------

namespace {
bool has_state_groups(FwElement* e) {
    if (!e) return false;
    // Creates the state manager type if needed, because the groups' property handle is filled by
    // its init.
    state_manager_type();
    auto* groups = as<FwCollection>(fw_get_object_value(e, g_fw_prop_state_groups));
    return groups && groups->count() > 0;
}
}  // namespace

FwCollection* fw_state_groups_of(FwElement* element) {
    if (!element) return nullptr;
    state_manager_type();
    return as<FwCollection>(fw_get_object_value(element, g_fw_prop_state_groups));
}

void fw_set_state_groups(FwElement* element, FwCollection* groups) {
    if (!element) return;
    state_manager_type();
    FwValue::set_object(element, g_fw_prop_state_groups, groups);
}

// Finds the element whose visual states apply to the given one by climbing until an element
// carries state groups. The result can differ from the carrier. If X lies in a grid that has the
// groups and was made by the template of button B, the climb stops at the grid and B is returned,
// since the grid's template parent is a control.
FwElement* fw_find_state_scope(FwElement* element) {
    if (!element) return nullptr;
    FwElement* e = element;
    FwElement* p = e->parent_element();
    for (;;) {
        // The climb also ends below a popup, so groups outside the popup are not considered.
        if (has_state_groups(e) || !p || fw_dynamic_cast(FwPopup::type(), p)) break;
        if (p->parent_element()) {
            e = p;
            p = p->parent_element();
            continue;
        }
        // p is the topmost element here. It is examined if the template of a control or presenter
        // made it; otherwise the climb ends at its child e. After the step p is null, which ends
        // the loop on the next round.
        FwElement* t = p->template_parent;
        if (!t || !(fw_dynamic_cast(FwControlBase::type(), t) || fw_dynamic_cast(FwPresenter::type(), t))) break;
        e = p;
        p = p->parent_element();
    }
    // The loop can end without having found groups, so the last element is tested again.
    if (!e || !has_state_groups(e)) return nullptr;
    if (e->template_parent && fw_dynamic_cast(FwControlBase::type(), e->template_parent)) return e->template_parent;
    // When the carrier sits directly in a popup, the popup stands for it. A control that made the
    // carrier through its template takes precedence.
    if (p && fw_dynamic_cast(FwPopup::type(), p)) return p;
    return e;
}

FwType* FwStateAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwGoToStateAction", fw_type_factory_class, state_action_init);
}

FwStateAction::FwStateAction() : FwTargetedAction(FwElement::type(), FwElement::type()) { type(); }

// Chooses the element whose state invoke() will change. With neither a target object nor a target
// name the state scope is searched upwards from the associated element; otherwise the target
// itself is used, or null if it is not an element. invoke() does not search on its own and does
// nothing while state_target is null.
void FwStateAction::update_state_target() {
    FwString23 name;
    FwValue::get_string(this, g_fw_prop_target_name, &name);
    const bool plain = !stored_object(this, g_fw_prop_target_object) && name.size() == 0;
    name.free_storage();
    state_target = plain ? fw_find_state_scope(associated_) : as_element(target());
}

void FwStateAction::invoke(uintptr_t) {
    if (!associated_ || !state_target) return;
    FwString23 name;
    FwValue::get_string(this, g_fw_prop_state_name, &name);
    const bool transitions = FwValue::get_bool(this, g_fw_prop_state_transitions);
    // The state's name is held while the action hands it over, then by the element in that state.
    FwHeldSymbol state;
    // An empty name changes no state and is not reported. A failed assign() is reported, and the
    // state stays as it was.
    if (name.size() && !state.assign(name.c_str(), name.size())) {
        fw_assert_failed_each_call(kFile, __LINE__, "memory for the state's name", name.c_str());
    } else if (name.size()) {
        // A control is passed as both the control and the element that carries the states; for any
        // other element the control is null.
        if (auto* control = as<FwControlBase>(state_target)) {
            fw_go_to_state(control, control, state, transitions);
        } else {
            fw_go_to_state(nullptr, state_target, state, transitions);
        }
    }
    name.free_storage();
}

// ---- command ----------------------------------------------------------------------------------

FwType* FwCommandAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwInvokeCommandAction", fw_type_factory_class, command_action_init);
}

FwCommandAction::FwCommandAction() : FwTargetedAction(FwElement::type(), FwElement::type()) { type(); }

// True when a command name is set, even if it turns out to match no member, or when the "Command"
// property holds an object with the command interface.
bool FwCommandAction::names_command() const {
    auto* self = const_cast<FwCommandAction*>(this);
    return command_name.size() || fw_dynamic_cast(fw_type_command_interface(), stored_object(self, g_fw_prop_command));
}

void FwCommandAction::invoke(uintptr_t) {
    if (!associated_) return;
    FwObject* command_object = stored_object(this, g_fw_prop_command);
    // A usable object in "Command" wins; the command name is consulted when there is none.
    auto* command = static_cast<FwCommandInterface*>(fw_dynamic_cast(fw_type_command_interface(), command_object));
    // Holds the object read from the member until the end of the function, so that the command
    // pointer taken from it stays valid through execute().
    FwPtr<FwObject> read;
    if (!command && command_name.size()) {
        // The element's member of that name, else its tree's context's (a screen's view model).
        const FwSymbol symbol = fw_symbol_lookup(command_name.c_str());
        // An element without a view host has no context, so the loop then has just the element to
        // ask.
        FwViewHost* host = fw_element_view_host(associated_);
        FwObject* context = host ? host->context : nullptr;
        // The element comes before the context. A member of that name whose value is not a command
        // does not end the search, so the context's member still gets its turn.
        for (FwObject* owner : {static_cast<FwObject*>(associated_), context}) {
            FwMemberRecord* m = owner && symbol != kFwNoSymbol ? fw_type_find_member(owner->get_type(), symbol) : nullptr;
            if (!m) continue;
            read = FwPtr<FwObject>::adopt(m->get_box(owner));
            command = static_cast<FwCommandInterface*>(fw_dynamic_cast(fw_type_command_interface(), read.get()));
            if (command) break;
        }
        if (!command) {
            // The second detail names both types that were searched, the element's first, or says
            // "no view model" in place of the context's.
            const std::string where = std::string(fw_type_name(associated_->get_type())) + ", " +
                                      (context ? fw_type_name(context->get_type()) : "no view model");
            fw_assert_failed(kFile, kNoCommandLine, 0, "a command member of that name on the element or its view model",
                             command_name.c_str(), where.c_str());
        }
    }
    // The parameter may be null and is passed on as such. can_execute() sees the same one as
    // execute(), and a refusal there is not reported.
    FwObject* parameter = stored_object(this, g_fw_prop_command_parameter);
    if (command && command->can_execute(parameter)) command->execute(parameter);
}

// ---- removal ----------------------------------------------------------------------------------

FwType* FwRemoveAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRemoveElementAction", fw_type_factory_class, targeted_only_init);
}

FwRemoveAction::FwRemoveAction() : FwTargetedAction(FwElement::type(), FwElement::type()) { type(); }

// Takes the target out of its parent in the way that kind of parent stores its children. The
// parent types are tried in turn and the first match decides; a target without a parent is left
// alone.
void FwRemoveAction::invoke(uintptr_t) {
    FwElement* t = as_element(target());
    if (!associated_ || !t) return;
    FwElement* q = t->parent_element();
    if (!q) return;
    // The parent may hold the last reference, so this one keeps the element alive until the
    // removal has finished.
    FwPtr<FwElement> hold(t);
    if (auto* panel = as<FwPanelBase>(q)) {
        panel->remove_child(t);
    } else if (auto* items = as<FwItemsControl>(q)) {
        FwCollection* list = items->prepare_items();
        // An element that is not itself in the list gives -1, and nothing is removed.
        const int32_t i = list ? list->index_of(t) : -1;
        if (i >= 0) list->remove_at(static_cast<uint32_t>(i));
    } else if (auto* content = as<FwContentControl>(q)) {
        // The content is cleared when it is this very element. A control can also be the parent of
        // an element that is not its content, and its content must then survive.
        if (fw_get_object_value(content, g_fw_prop_content) == t) FwValue::set_object(content, g_fw_prop_content, nullptr);
    } else if (auto* decorator = as<FwDecorator>(q)) {
        // The same test as for content: another child of the decorator is not dropped.
        if (decorator->child() == t) decorator->set_child(nullptr);
    } else {
        fw_assert_failed(kFile, 83, 0, "parent can remove children", fw_type_name(q->get_type()),
                         fw_type_name(t->get_type()));
    }
}

// ---- element operation ------------------------------------------------------------------------

void fw_element_focus(FwElement* element) {
    // Focus belongs to the view host, so an element outside a view is passed over.
    if (FwViewHost* host = fw_element_view_host(element)) host->set_focus(element);
}

FwType* FwElementAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwFocusElementAction", fw_type_factory_class, targeted_only_init);
}

FwElementAction::FwElementAction() : FwTargetedAction(FwElement::type(), FwElement::type()) { type(); }

void FwElementAction::invoke(uintptr_t) {
    if (FwElement* t = as_element(target())) fw_element_focus(t);
}

// ---- small actions ----------------------------------------------------------------------------

FwType* FwSetFlagAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSetDefaultedAction", fw_type_factory_class, set_flag_init);
}

void FwSetFlagAction::invoke(uintptr_t) {
    // Sets the "IsDefaulted" flag on the associated element itself; this action has no separate
    // target.
    if (associated_) FwValue::set_bool(associated_, g_fw_prop_control_flag, true);
}

FwType* FwListAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRefreshItemsAction", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(fw_type_element_action_level()); });
}

void FwListAction::invoke(uintptr_t) {
    // Accepts either kind of list element, a selector or an items control; an element of another
    // type ends the action.
    FwElement* list = fw_dynamic_cast(FwSelectorBase::type(), associated_)
                          ? associated_
                          : static_cast<FwElement*>(fw_dynamic_cast(FwItemsControl::type(), associated_));
    if (!list) return;
    FwListState* state = fw_list_state(list);
    // Refreshes the whole range, from index 0 with the full count: a list of 5 items passes 0 and
    // 5. A list without state or items has nothing to refresh.
    if (state && state->item_count != 0) fw_list_refresh_items(list, state, 0, state->item_count);
}

FwType* FwTextNumberAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwShowNoticeAction", fw_type_factory_class, text_number_init);
}

void FwTextNumberAction::invoke(uintptr_t) {
    if (!associated_) return;
    FwText512 text;
    FwValue::get_string(this, g_fw_prop_action_text, &text);
    // The text starts as "Notice" and the number as 3, so an action with no settings still shows
    // something; an empty text suppresses it.
    if (text.size() && g_fw_text_number_sink) {
        // The text pointer refers to this function's local storage, which is freed right after the
        // call, so the sink has to copy what it wants to keep.
        g_fw_text_number_sink(text.c_str(), FwValue::get_float(this, g_fw_prop_action_number));
    }
    text.free_storage();
}

namespace {
// Has each type created at framework start instead of at its first use. The order of the entries
// is not critical, because an init callback asks for its base type through that type's getter.
const FwTypeRegistration s_action_types[] = {
    FwTypeRegistration([] { set_property_level_type(); }),
    FwTypeRegistration([] { FwSetPropertyAction::type(); }),
    FwTypeRegistration([] { FwBoxedControlOperation::boxed_type(); }),
    FwTypeRegistration([] { fw_type_element_action_level(); }),
    FwTypeRegistration([] { FwTextAction::type(); }),
    FwTypeRegistration([] { FwTimelineAction::type(); }),
    FwTypeRegistration([] { FwTargetControlAction::type(); }),
    FwTypeRegistration([] { state_manager_type(); }),
    FwTypeRegistration([] { FwStateAction::type(); }),
    FwTypeRegistration([] { FwCommandAction::type(); }),
    FwTypeRegistration([] { FwRemoveAction::type(); }),
    FwTypeRegistration([] { FwElementAction::type(); }),
    FwTypeRegistration([] { FwSetFlagAction::type(); }),
    FwTypeRegistration([] { FwTextNumberAction::type(); }),
    FwTypeRegistration([] { FwListAction::type(); }),
};
}  // namespace
