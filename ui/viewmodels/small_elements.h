#pragma once
// Element classes that add little to their framework base, and three marker interfaces.
//   - `FwSelfKeyedControl`: two timeline references and a type key that defaults to its own type;
//     its ready event activates a control part of its template.
//   - `FwCaseConvertingText`: a text element that, with its convert flag set, stores every text
//     it is given in upper case.
//   - `FwPlainDerivedControl`: a control type of its own and nothing more.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

extern FwProperty* g_fw_prop_self_keyed_timeline_a;  // FwTimeline, null
extern FwProperty* g_fw_prop_self_keyed_timeline_b;  // FwTimeline, null
// The type key (g_fw_prop_type_key, fw_declare_type_key_property) is the framework core's.

class FwSelfKeyedControl final : public FwControlBase {
public:
    FwSelfKeyedControl() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kActivatedPart = "PART_Activated";
    // Activates the part when it is a control; nothing for a missing part or another class.
    void on_element_event(FwObject* sender, void* args);
};
// The two creation functions of the class factory: each subscribes the element event.
FwObject* fw_self_keyed_control_create();
FwObject* fw_self_keyed_control_create_b();

extern FwProperty* g_fw_prop_case_convert;  // bool, false
extern FwProperty* g_fw_prop_case_text;     // string, empty

class FwCaseConvertingText final : public FwCoreClassB {
public:
    FwCaseConvertingText() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // With the convert flag clear: false, the text stands. Otherwise the text with every byte
    // upper-cased goes to out (its previous text replaced) and the answer is true.
    static bool coerce_text(FwCaseConvertingText* element, const char* text, uint32_t length, FwString* out);
    // Stores the text through the coercion.
    void set_text(const char* text);
};
FwObject* fw_case_converting_text_create();

class FwPlainDerivedControl final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
FwObject* fw_plain_derived_control_create();

FwType* fw_marker_interface_a_type();
FwType* fw_marker_interface_b_type();
FwType* fw_marker_interface_c_type();  // derives from B
