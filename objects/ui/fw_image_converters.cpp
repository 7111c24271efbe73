/*
 * Turns boxed values into the images, texts, numbers, colours and insets that properties need.
 * Typically a converter checks the type of its box, computes a plain value and hands a newly made
 * object to put(), which swaps it into out; a converter that answers false has not touched out.
 * Converters that end in a dictionary image go through image_result() and fw_image_find(), sharing
 * one dictionary that fills itself from the fallback hook. Texture names have a hook of their own,
 * and localized texts come from the text table.
 */
#include "objects/ui/fw_image_converters.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "objects/core/fw_value.h"
#include "objects/program/fw_values.h"
#include "objects/ui/button_glyphs.h"
#include "platform/text/text_table.h"

FwImageFallback g_fw_image_fallback = nullptr;
FwTextureLookup g_fw_texture_lookup = nullptr;

namespace {
std::map<std::string, FwPtr<FwObject>>& image_dictionary() {
    static std::map<std::string, FwPtr<FwObject>> s_images;
    return s_images;
}

// Stores `made` (a new reference or null) into out, releasing what out held.
void put(FwObject** out, FwObject* made) {
    // Callers pass a reference of their own in made, so releasing first works even when made is
    // the object already held. A null made just empties out.
    if (*out) (*out)->release();
    *out = made;
}

template <typename B>
B* box_of(FwObject* value, FwType* boxed) {
    // The type must match exactly, since the static_cast relies on it; a null or differently typed
    // value gives null.
    return value && value->get_type() == boxed ? static_cast<B*>(value) : nullptr;
}
const FwBoxedString* string_box(FwObject* value) { return box_of<FwBoxedString>(value, fw_type_boxed_string()); }

// The value's text, else (for converters that allow it) the parameter's.
bool source_text(FwObject* value, FwObject* parameter, bool parameter_too, std::string* text) {
    const FwBoxedString* s = string_box(value);
    // A string value wins even when it is empty; the parameter is read only when the value is no
    // string box.
    if (!s && parameter_too) s = string_box(parameter);
    if (!s) return false;
    text->assign(s->text.c_str(), s->text.size());
    return true;
}

bool image_result(const std::string& name, FwObject** out) {
    if (name.empty()) return false;
    FwObject* image = fw_image_find(name.c_str());
    if (!image) return false;
    put(out, image);
    return true;
}

constexpr size_t kTextRoom = PathString::kCapacity;
}  // namespace

FwObject* fw_image_find(const char* name) {
    if (!name || !*name) return nullptr;
    auto& images = image_dictionary();
    auto it = images.find(name);
    if (it != images.end()) {
        // The dictionary keeps its own reference and the caller gets another one to release.
        it->second->add_ref();
        return it->second.get();
    }
    if (!g_fw_image_fallback) return nullptr;
    FwObject* made = g_fw_image_fallback(name);
    // Leaving before images[name] keeps a failed name out of the map, so no null entry waits there
    // for a later find to dereference, and the hook is asked again next time.
    if (!made) return nullptr;
    images[name].assign(made);
    return made;  // the fallback's reference goes to the caller
}

void fw_image_add(const char* name, FwObject* image) { image_dictionary()[name].assign(image); }
void fw_image_clear() { image_dictionary().clear(); }

FwInsetsValue fw_insets_from_bar_text(const char* text) {
    std::string buffer(text ? text : "");
    if (buffer.size() > kTextRoom) buffer.resize(kTextRoom);
    float v[4] = {0, 0, 0, 0};
    // Each pass takes the number before the first bar and erases it with its bar; what remains is
    // the last inset. "1|2|3|4" gives (1, 2, 3, 4), while "1|2" gives (1, 0, 0, 2) because passes
    // two and three find no bar. A bar at the very front is not consumed, so "|2" gives all zeros.
    for (int i = 0; i < 3; ++i) {
        const size_t p = buffer.find('|');
        if (p == std::string::npos || p == 0) continue;
        v[i] = static_cast<float>(std::strtod(buffer.substr(0, p).c_str(), nullptr));
        buffer.erase(0, p + 1);
    }
    v[3] = static_cast<float>(std::strtod(buffer.c_str(), nullptr));
    return FwInsetsValue{v[0], v[1], v[2], v[3]};
}

void fw_choice_from_text(const char* text, float* a, float* b) {
    std::string buffer(text ? text : "");
    if (buffer.size() > kTextRoom) buffer.resize(kTextRoom);
    const size_t p = buffer.find('|');
    const std::string first = p == std::string::npos ? buffer : buffer.substr(0, p);
    // Only the first bar splits, and strtod stops where the number ends: "3|7|9" gives 3 and 7,
    // and "|7" gives 0 and 7.
    const std::string second = p == std::string::npos ? std::string() : buffer.substr(p + 1);
    *a = static_cast<float>(std::strtod(first.c_str(), nullptr));
    *b = static_cast<float>(std::strtod(second.c_str(), nullptr));
}

bool ImageNameConverter::convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) {
    // The one true answer that leaves out as it was.
    if (!value && !parameter) return true;  // nothing to show, and that is a result
    std::string name;
    if (!source_text(value, parameter, true, &name)) return false;
    return image_result(name, out);
}

bool ImageNameValueConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    std::string name;
    return source_text(value, nullptr, false, &name) && image_result(name, out);
}

bool ImageNameConverterB::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    std::string name;
    return source_text(value, nullptr, false, &name) && image_result(name, out);
}

bool CountConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    // Null and objects that are no collection count as 0, so this converter does not fail.
    FwCollection* list = value ? static_cast<FwCollection*>(fw_dynamic_cast(FwCollection::type(), value)) : nullptr;
    put(out, fw_box_int(list ? static_cast<int32_t>(list->count()) : 0));
    return true;
}

FixedImageConverter::FixedImageConverter(const char* image_name) {
    // A null image_name leaves name null, and convert() then answers false.
    if (image_name) name = StringPool::instance().intern(image_name);
}
FixedImageConverter::~FixedImageConverter() { name_release_and_clear(name); }

bool FixedImageConverter::convert(FwObject*, FwObject*, FwObject*, FwObject** out) {
    return name && image_result(std::string(name->c_str(), name->length()), out);
}

bool TextureNameConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    std::string name;
    if (!source_text(value, nullptr, false, &name) || name.empty() || !g_fw_texture_lookup) return false;
    FwObject* image = g_fw_texture_lookup(name.c_str());
    if (!image) return false;
    put(out, image);
    return true;
}

bool LocalizedTextConverter::convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) {
    std::string key;
    if (!source_text(value, parameter, true, &key)) key.clear();
    NameHandle** text = text_lookup(NameArg(key.c_str()));
    const NameHandle* found = text ? *text : nullptr;
    // A key for which the table gives nothing is shown as it is.
    if (found) put(out, fw_box_string(found->c_str(), found->length()));
    else put(out, fw_box_string(key.data(), static_cast<uint32_t>(key.size())));
    return true;
}

FwObject* LocalizedText::provide_value() const {
    // A key the table lacks would come back as the table's missing-key text: the fallback wins.
    if (!text_find(NameArg(key.c_str()))) return fw_box_string(fallback.c_str(), fallback.size());
    NameHandle** text = text_lookup(NameArg(key.c_str()));
    const NameHandle* found = text ? *text : nullptr;
    // Text equal to its key counts as no translation and yields the fallback. Comparing lengths
    // first keeps memcmp within both texts.
    if (found && !(found->length() == key.size() && std::memcmp(found->c_str(), key.c_str(), key.size()) == 0))
        return fw_box_string(found->c_str(), found->length());
    return fw_box_string(fallback.c_str(), fallback.size());
}

bool BoolToIntConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    const FwBoxedBool* b = box_of<FwBoxedBool>(value, fw_type_boxed_bool());
    if (!b) return false;
    // The this-> is needed because the parameter value hides the field. False puts null, which
    // clears out and still counts as a result.
    put(out, b->value ? fw_box_int(this->value) : nullptr);
    return true;
}

bool BoolToIntConverter::convert_back(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    // Only the box's presence matters on the way back: a boxed 0 gives true as much as a boxed 5.
    if (value && !box_of<FwBoxedInt>(value, fw_type_boxed_int())) return false;
    put(out, fw_box_bool(value != nullptr));
    return true;
}

bool ColorScaleConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    const FwBoxedColour* c = box_of<FwBoxedColour>(value, fw_type_boxed_colour());
    if (!c) return false;
    // Products are not clamped: r 0.75 with factor 2 becomes 1.5. The source box stays unchanged,
    // as the result is a new one.
    const FwColourValue v{c->value.r * factor, c->value.g * factor, c->value.b * factor, c->value.a};
    put(out, fw_new_small<FwBoxedColour>(v));
    return true;
}

bool InsetsTextConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    std::string text;
    if (!source_text(value, nullptr, false, &text)) return false;
    put(out, fw_box_insets(fw_insets_from_bar_text(text.c_str())));
    return true;
}

bool BoolChoiceConverter::convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) {
    const FwBoxedBool* b = box_of<FwBoxedBool>(value, fw_type_boxed_bool());
    const FwBoxedString* p = string_box(parameter);
    if (!b || !p) return false;
    float a = 0, c = 0;
    fw_choice_from_text(std::string(p->text.c_str(), p->text.size()).c_str(), &a, &c);
    // A parameter of "0.5|1" gives 0.5 for true and 1 for false.
    put(out, fw_box_float(b->value ? a : c));
    return true;
}

bool OneMinusConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    const FwBoxedFloat* f = box_of<FwBoxedFloat>(value, fw_type_boxed_float());
    if (!f) return false;
    put(out, fw_box_float(1.0f - f->value));
    return true;
}

bool NotConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    const FwBoxedBool* b = box_of<FwBoxedBool>(value, fw_type_boxed_bool());
    if (!b) return false;
    put(out, fw_box_bool(!b->value));
    return true;
}

bool ButtonGlyphConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    if (!value) return false;
    int32_t code = 0;
    FwBox* box = dynamic_cast<FwBox*>(value);
    // A plain int box is read directly; other boxes must supply their number through enum_value().
    if (const FwBoxedInt* i = box_of<FwBoxedInt>(value, fw_type_boxed_int())) code = i->value;
    else if (!box || !box->enum_value(&code)) return false;
    // Checked before the narrowing cast, which would turn 256 into 0.
    if (code < 0 || code > 255) return false;
    PathString path;
    path.init();
    uint8_t flag = 0;
    const char* name = button_glyph_path(static_cast<uint8_t>(code), &path, &flag);
    return name && image_result(name, out);
}
