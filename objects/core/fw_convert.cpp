/*
 * Turns a boxed value into a box of another type by writing it out as text and parsing that text
 * again. Parsers sit in one shared list, searched by comparing the result of each getter with the
 * wanted type; the built-in ones join on the first search. Enumerations bypass the list and are
 * parsed through their own type.
 */
#include "objects/core/fw_convert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "objects/core/fw_list.h"
#include "objects/core/fw_value.h"

namespace {
struct ParserEntry {
    FwType* (*getter)();
    FwTextParser parser;
};
// Constant-initialised, so static initialisers elsewhere can register parsers before this file's
// own have run.
constinit FwList<ParserEntry> s_parsers{};

FwObject* parse_int(const char* text) {
    char* end = nullptr;
    // strtoll reports overflow only through errno, so it is cleared first. An empty text leaves
    // end at text and "12px" leaves it on the p; both give null, as does 2147483648, which fits
    // long long but not int32_t.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end || errno || v < INT32_MIN || v > INT32_MAX) return nullptr;
    return fw_box_int(static_cast<int32_t>(v));
}
FwObject* parse_float(const char* text) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end) return nullptr;
    return fw_box_float(v);
}
FwObject* parse_bool(const char* text) {
    if (!std::strcmp(text, "true") || !std::strcmp(text, "True") || !std::strcmp(text, "1")) return fw_box_bool(true);
    if (!std::strcmp(text, "false") || !std::strcmp(text, "False") || !std::strcmp(text, "0")) {
        return fw_box_bool(false);
    }
    return nullptr;
}
FwObject* parse_string(const char* text) { return fw_box_string(text, static_cast<uint32_t>(std::strlen(text))); }

bool builtin_registered = false;
// Called from parser_of, so a parser registered for one of these types before the first lookup
// precedes the built-in one and wins.
void register_builtins() {
    if (builtin_registered) return;
    builtin_registered = true;
    fw_register_text_parser(fw_type_int_value, parse_int);
    fw_register_text_parser(fw_type_float_value, parse_float);
    fw_register_text_parser(fw_type_bool_value, parse_bool);
    fw_register_text_parser(fw_type_string_value, parse_string);
}

FwTextParser parser_of(const FwType* type) {
    register_builtins();
    for (const ParserEntry& e : s_parsers) {
        if (e.getter() == type) return e.parser;
    }
    return nullptr;
}

class UnsetValue final : public FwObject {
public:
    FwType* get_type() const override {
        static FwType* s_type;
        return fw_type_cached(s_type, "FwUnsetValue", fw_type_factory_class, fw_type_init_base_object);
    }
};
}  // namespace

void fw_register_text_parser(FwType* (*getter)(), FwTextParser parser) {
    if (getter && parser) s_parsers.push({getter, parser});
}

bool fw_type_can_convert(const FwType* value_type) {
    if (!value_type) return false;
    return value_type->shape() == FwTypeShape::kEnum || parser_of(value_type) != nullptr;
}

FwType* FwTypeConverter::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTypeConverter", fw_type_factory_class, fw_type_init_base_object);
}

bool FwTypeConverter::convert(FwObject* value, FwObject** slot) const {
    auto* box = dynamic_cast<FwBox*>(value);
    if (!box) return false;
    FwInlineString<63> text;
    box->to_text(&text);
    FwObject* made = nullptr;
    if (target_type->shape() == FwTypeShape::kEnum) {
        auto* e = static_cast<const FwEnumType*>(target_type);
        int32_t v = 0;
        if (fw_enum_parse(e, text.c_str(), &v)) e->box_value(v, &made);
    } else if (FwTextParser p = parser_of(target_type)) {
        made = p(text.c_str());
    }
    text.free_storage();
    if (!made) return false;
    // The slot owns its reference, so the old object is released only once the new one exists. On
    // entry *slot must be null or a valid object.
    if (*slot) (*slot)->release();
    *slot = made;
    return true;
}

FwTypeConverter* fw_type_converter_create(FwType* value_type) {
    if (!fw_type_can_convert(value_type)) return nullptr;
    return fw_new<FwTypeConverter>(value_type);
}

FwObject* fw_unset_value() {
    static FwObject* s_unset = fw_new<UnsetValue>();
    return s_unset;
}
