#include "objects/program/fw_text_box.h"

#include <algorithm>
#include <string>

FwProperty* g_fw_prop_text_box_text = nullptr;
FwProperty* g_fw_prop_text_box_max_length = nullptr;

FwType* FwTextBox::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextBox", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwTextBox::type());
        const FwString23 empty;
        const int32_t none = 0;
        fw_declare_property(t, &g_fw_prop_text_box_text, "Text", fw_type_string_value(), new FwStringTraits(), &empty,
                            nullptr);
        fw_declare_property(t, &g_fw_prop_text_box_max_length, "MaxLength", fw_type_int_value(), new FwIntTraits(),
                            &none, nullptr);
    });
}

FwType* FwTextEntryBox::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextEntryBox", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwControlBase::type()); });
}

void fw_text_box_text(FwTextBox* box, FwString* out) {
    out->clear();
    if (box) FwValue::get_string(box, g_fw_prop_text_box_text, out);
}

namespace {
std::string text_of(FwTextBox* box) {
    FwString23 text;
    fw_text_box_text(box, &text);
    return std::string(text.c_str(), text.length);
}
int32_t clamp_to(const std::string& text, int32_t position) {
    return std::clamp(position, 0, static_cast<int32_t>(text.size()));
}
}  // namespace

void fw_text_box_replace_selection(FwTextBox* box, const char* chars) {
    if (!box || !chars) return;
    std::string text = text_of(box);
    const int32_t a = clamp_to(text, box->editor.anchor);
    const int32_t b = clamp_to(text, box->editor.caret);
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    text.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), chars);
    FwValue::set_string(box, g_fw_prop_text_box_text, text.c_str());
    const int32_t caret = lo + static_cast<int32_t>(std::strlen(chars));
    box->editor.anchor = box->editor.caret = caret;
}

void fw_text_editor_set_caret(FwTextBox* box, int32_t position, int32_t selection_length) {
    if (!box) return;
    const std::string text = text_of(box);
    const int32_t caret = clamp_to(text, position);
    box->editor.caret = caret;
    box->editor.anchor = std::clamp(caret - std::max(selection_length, 0), 0, caret);
}

namespace {
const FwTypeRegistration s_text_types([] {
    FwTextBox::type();
    FwTextEntryBox::type();
});
}  // namespace
