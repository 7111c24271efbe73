/*
 * Turns a bar-separated string into the inline content of a text element, and separately loads
 * localized markup into one. fw_icon_text_rebuild splits the string and hands its pieces to
 * process_piece, which tries the icon map, then the text-key map, then falls back to the words
 * themselves. Both lookups read one IconMaps, built on first use. The markup path keeps file-level
 * state, the last element loaded and the text it had, until another element is loaded or
 * fw_icon_text_forget_markup_target clears it.
 */
#include "objects/ui/icon_text.h"

#include <cctype>
#include <cstring>
#include <map>

#include "objects/ui/button_glyphs.h"
#include "objects/ui/fw_image_converters.h"
#include "platform/text/text_table.h"

const char kFwMarkupPrefix[] =
    "<Section xmlns=\"urn:interface:markup:2\" xmlns:x=\"urn:interface\" xml:space=\"preserve\" FontFamily=\"Body\" "
    "LineHeight=\"1.000000\"><Paragraph>";
const char kFwMarkupSuffix[] = "</Paragraph>";
// fw_icon_text_load_markup cuts the wrapper off again by these lengths; the minus one leaves out
// the terminating null that sizeof counts.
static_assert(sizeof(kFwMarkupPrefix) - 1 == 136 && sizeof(kFwMarkupSuffix) - 1 == 12);

FwType* FwTextElement::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextElement", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwVisual::type()); });
}

namespace {
const FwTypeRegistration s_text_type([] { FwTextElement::type(); });

struct IconMaps {
    std::map<std::string, uint8_t> icons[2];
    std::map<std::string, std::string> keys[2];
    IconMaps() {
        const char* sticks[4] = {"L3", "R3", "LS", "RS"};
        for (int i = 0; i < 4; ++i) icons[0][sticks[i]] = static_cast<uint8_t>(74 + i);
        // Both ends are inclusive, so the ranges give 4 + 12 + 27 + 4 + 2 + 3 + 10 = 62 names, the
        // second size in kFwIconMapSizes. pad_20 falls in a gap and names no icon.
        const int ranges[][2] = {{0, 3}, {8, 19}, {21, 47}, {49, 52}, {56, 57}, {70, 72}, {74, 83}};
        for (const auto& r : ranges)
            for (int c = r[0]; c <= r[1]; ++c) icons[1]["pad_" + std::to_string(c)] = static_cast<uint8_t>(c);
        keys[0]["@title"] = "ui_title";
        keys[1]["@name"] = "ui_name";
    }
};
const IconMaps& maps() {
    static const IconMaps s_maps;
    return s_maps;
}

void append_run(FwTextElement* target, const std::string& text) {
    FwInline run;
    run.text = text;
    target->inlines.push_back(std::move(run));
}

void append_icon(FwTextElement* target, uint8_t code, float size) {
    FwInline icon;
    icon.kind = FwInline::kIcon;
    icon.code = code;
    icon.size = size;
    PathString path;
    path.init();
    uint8_t flag = 0;
    const char* name = button_glyph_path(code, &path, &flag);
    // Without a path or an image the icon is still appended with its code and size, and its image
    // stays null.
    if (name && *name) {
        FwObject* image = fw_image_find(name);
        icon.image.assign(image);
        if (image) image->release();
    }
    target->inlines.push_back(std::move(icon));
}

void process_piece(FwTextElement* target, int32_t variant, std::string piece, float size) {
    // The lower-cased copy is also what an unmatched piece shows: in variant 2 the piece "Press"
    // becomes the run "press".
    if (variant == 2)
        for (char& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int32_t code = fw_icon_code(variant, piece.c_str());
    if (code >= 0) return append_icon(target, static_cast<uint8_t>(code), size);
    if (const char* key = fw_icon_text_key(variant, piece.c_str())) {
        NameHandle** found = text_lookup(NameArg(key));
        // A key without a localized text gives an empty run, not the key's name.
        return append_run(target, found && *found ? std::string((*found)->c_str(), (*found)->length()) : std::string());
    }
    append_run(target, piece);
}

FwPtr<FwTextElement> g_markup_target;
NameHandle* g_markup_initial_text = nullptr;
}  // namespace

int32_t fw_icon_code(int32_t variant, const char* piece) {
    if (variant < 1 || variant > 2 || !piece) return -1;
    const auto& m = maps().icons[variant - 1];
    auto it = m.find(piece);
    return it == m.end() ? -1 : it->second;
}

const char* fw_icon_text_key(int32_t variant, const char* piece) {
    if (variant < 1 || variant > 2 || !piece) return nullptr;
    const auto& m = maps().keys[variant - 1];
    auto it = m.find(piece);
    return it == m.end() ? nullptr : it->second.c_str();
}

void fw_icon_text_rebuild(FwElement* object, int32_t variant, const char* text, float icon_size) {
    if (!object) return;
    FwTextElement* target = fw_cast<FwTextElement>(object);
    if (!target) target = fw_cast<FwTextElement>(fw_find_named(object, kFwIconTextTarget));
    if (!target) return;
    target->inlines.clear();
    std::string remaining = text ? text : "";
    // At least one piece, then one more for every bar still ahead.
    do {
        // "Press |pad_3| now" gives the piece "Press ", then "pad_3", and leaves " now" for the
        // plain run below. Without a bar the whole text is one piece, and the min keeps the erase
        // within the string. In "A|pad_3" the button name follows the last bar, so it stays text.
        const size_t bar = remaining.find('|');
        const std::string piece = bar == std::string::npos ? remaining : remaining.substr(0, bar);
        remaining.erase(0, std::min(remaining.size(), piece.size() + 1));
        process_piece(target, variant, piece, icon_size);
    } while (remaining.find('|') != std::string::npos);
    // What follows the last bar is plain text.
    if (!remaining.empty()) append_run(target, remaining);
}

void fw_icon_text_load_markup(FwTextElement* element, const char* key) {
    if (!element) return;
    // A repeat load restores the remembered text and drops the inlines, so markup does not pile
    // up. A different element takes over the single memory, and its text has to be saved here,
    // before the new content is appended to it.
    if (g_markup_target.get() == element) {
        element->inlines.clear();
        element->text = g_markup_initial_text ? std::string(g_markup_initial_text->c_str(), g_markup_initial_text->length())
                                              : std::string();
    } else {
        g_markup_target.assign(element);
        name_release_and_clear(g_markup_initial_text);
        g_markup_initial_text = StringPool::instance().intern(element->text.c_str());
    }
    NameHandle** found = text_lookup(NameArg(key ? key : ""));
    std::string markup = kFwMarkupPrefix;
    if (found && *found) markup.append((*found)->c_str(), (*found)->length());
    markup += kFwMarkupSuffix;
    // The reader takes the paragraph's content as one run appended to the element's text.
    const std::string content = markup.substr(sizeof(kFwMarkupPrefix) - 1, markup.size() - (sizeof(kFwMarkupPrefix) - 1) -
                                                                                (sizeof(kFwMarkupSuffix) - 1));
    element->text += content;
    append_run(element, content);
}

void fw_icon_text_forget_markup_target() {
    g_markup_target.reset();
    name_release_and_clear(g_markup_initial_text);
}
