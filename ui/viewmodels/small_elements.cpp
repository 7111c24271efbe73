/*
 * Defines a few small element types, their properties and the functions that create them. Each
 * type() caches its record and, on initialization, sets the base and declares the type's
 * properties through the global handles. The self-keyed control gets its ready handler from its
 * creation function, not its constructor, while the text element converts a string before storing
 * it as a property. A registration object at the end requests all the types, marker interfaces
 * included.
 */
#include "ui/viewmodels/small_elements.h"

#include <cctype>
#include <cstring>

#include "objects/program/fw_element_model.h"
#include "script/binding/heap.h"

// These handles start null, and their addresses go to fw_declare_property in the init callbacks
// below. Code that reads or writes a property through a handle therefore depends on the owning
// type having been initialized.
FwProperty* g_fw_prop_self_keyed_timeline_a = nullptr;
FwProperty* g_fw_prop_self_keyed_timeline_b = nullptr;
FwProperty* g_fw_prop_case_convert = nullptr;
FwProperty* g_fw_prop_case_text = nullptr;

FwType* FwSelfKeyedControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSelfKeyedControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        // This calls type() again from inside its own init callback, so it relies on
        // fw_type_cached having stored s_type before running the callback; without that the calls
        // would recurse.
        FwElementTypeData* t = FwElementTypeData::attach(c, FwSelfKeyedControl::type());
        // Defaults are passed by address, so a null default needs a variable that holds null.
        FwObject* none = nullptr;
        fw_declare_property(t, &g_fw_prop_self_keyed_timeline_a, "TimelineA",
                            &FwPropertyTable::register_core_type_property, new FwObjectTraits(FwTimeline::type()),
                            &none, nullptr);
        fw_declare_property(t, &g_fw_prop_self_keyed_timeline_b, "TimelineB",
                            &FwPropertyTable::register_core_type_property, new FwObjectTraits(FwTimeline::type()),
                            &none, nullptr);
        fw_declare_type_key_property(t, FwSelfKeyedControl::type());
    });
}

// Looks the part up afresh on every event, so no pointer to a part of an earlier template is kept.
// The sender and arguments are not used.
void FwSelfKeyedControl::on_element_event(FwObject*, void*) {
    FwElement* part = fw_find_named(this, kActivatedPart);
    if (auto* control = fw_cast<FwControlBase>(part)) fw_element_activate(control);
}

namespace {
FwObject* create_self_keyed() {
    // A control made directly with fw_new lacks the subscription below and would not activate its
    // part on ready. When allocation fails, null is returned and nothing is subscribed.
    auto* control = fw_new<FwSelfKeyedControl>();
    if (control) {
        fw_event_add_handler(control, &g_fw_event_ready,
                             FwRoutedHandler::member<&FwSelfKeyedControl::on_element_event>(control));
    }
    return control;
}
}  // namespace

FwObject* fw_self_keyed_control_create() { return create_self_keyed(); }
FwObject* fw_self_keyed_control_create_b() { return create_self_keyed(); }

FwType* FwCaseConvertingText::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCaseConvertingText", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwCoreClassB::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwCaseConvertingText::type());
        const uint8_t no = 0;
        const FwString23 empty;
        fw_declare_property(t, &g_fw_prop_case_convert, "ConvertCase", fw_type_bool_value(), new FwBoolTraits(), &no,
                            nullptr);
        fw_declare_property(t, &g_fw_prop_case_text, "Text", fw_type_string_value(), new FwStringTraits(), &empty,
                            nullptr);
    });
}

// False means that out was left untouched, either because the flag is clear or because the scratch
// block could not be allocated; set_text then stores the original text.
bool FwCaseConvertingText::coerce_text(FwCaseConvertingText* element, const char* text, uint32_t n, FwString* out) {
    if (!FwValue::get_bool(element, g_fw_prop_case_convert)) return false;
    // The extra byte keeps the request above zero for an empty text. No terminator is written, as
    // append below is given the length.
    auto* converted = static_cast<char*>(engine_heap().allocate(n + 1));
    if (!converted) return false;  // the text stands as given
    for (uint32_t i = 0; i < n; ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which bytes above 127 become where char is signed. Conversion goes byte
        // by byte, so the length cannot change.
        converted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    FwString23 result;
    // Up to 23 characters need no grow call; a text of 24 calls grow(24) before the append.
    if (n > 23) result.grow(n);
    result.append(converted, n);
    out->move_assign(result, 23);
    engine_heap().free(converted);
    return true;
}

// The text must not be null, since strlen reads it. The flag is consulted on each call: with it
// set, "Ok" is stored as "OK".
void FwCaseConvertingText::set_text(const char* text) {
    FwString23 coerced;
    const auto n = static_cast<uint32_t>(std::strlen(text));
    if (coerce_text(this, text, n, &coerced)) {
        FwValue::set_string(this, g_fw_prop_case_text, coerced.c_str());
    } else {
        FwValue::set_string(this, g_fw_prop_case_text, text);
    }
}

FwObject* fw_case_converting_text_create() { return fw_new<FwCaseConvertingText>(); }

FwType* FwPlainDerivedControl::type() {
    static FwType* s_type;
    // Declares no properties, so unlike the two types above it attaches no element data of its
    // own.
    return fw_type_cached(s_type, "FwPlainDerivedControl", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwControlBase::type()); });
}

FwObject* fw_plain_derived_control_create() { return fw_new<FwPlainDerivedControl>(); }

FwType* fw_marker_interface_a_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwMarkerA", fw_type_factory_interface, fw_type_init_empty);
}
FwType* fw_marker_interface_b_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwMarkerB", fw_type_factory_interface, fw_type_init_empty);
}
FwType* fw_marker_interface_c_type() {
    static FwType* s_type;
    // Naming B as the base here means that initializing C also requests B, whichever of them is
    // asked for first.
    return fw_type_cached(s_type, "IFwMarkerC", fw_type_factory_interface,
                          [](FwTypeInitContext* c) { c->set_base(fw_marker_interface_b_type()); });
}

namespace {
const FwTypeRegistration s_small_types([] {
    FwSelfKeyedControl::type();
    FwCaseConvertingText::type();
    FwPlainDerivedControl::type();
    fw_marker_interface_a_type();
    fw_marker_interface_b_type();
    fw_marker_interface_c_type();
});
}  // namespace
