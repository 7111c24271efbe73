#pragma once
// Texts that mix words with button images: pieces separated by vertical bars, where a piece that
// names a button becomes that button's image and a piece that names a text key becomes its
// localized text. Setting the text (or the icon size) on a text element rebuilds the element's
// inline content; setting a markup key loads localized markup into it instead.
#include <cstdint>
#include <string>
#include <vector>

#include "objects/ui/fw_text_faces.h"
#include "objects/ui/fw_view.h"

// One inline piece of a text element: a run of text, or a button image in an icon container.
struct FwInline {
    enum Kind : uint8_t { kRun, kIcon };
    Kind kind = kRun;
    std::string text;  // runs
    uint8_t code = 0;  // icons
    float size = 0.0f;
    FwPtr<FwObject> image;  // null when the image dictionary has no image for the code
};

class FwTextElement final : public FwVisual {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    std::string text;
    std::vector<FwInline> inlines;
    // What the text batch gives the element: its font size, foreground brush, the theme's text
    // style and the name it was asked for (its position is the element's left and top). The
    // host's draw step draws the text with the style's face (the face of the name without one) in
    // the brush's colour.
    float font_size = 0.0f;
    FwPtr<FwObject> foreground;
    FwPtr<FwTextStyle> style;
    FwHeldSymbol style_name;
};

// The two icon-text variants: 1 compares pieces as written, 2 lower-cases them first.
constexpr int32_t kFwIconMapSizes[2] = {4, 62};
// The button code a piece names in a variant's icon map, or -1.
int32_t fw_icon_code(int32_t variant, const char* piece);
// The text key a piece names in a variant's text-key map, or null.
const char* fw_icon_text_key(int32_t variant, const char* piece);
// Name of the text element that a container element holds its text in.
constexpr const char* kFwIconTextTarget = "Text";
constexpr float kFwDefaultIconSize = 32.0f;

// Rebuilds the inline content of the object (a text element, or a container with a text element
// named kFwIconTextTarget below it) from an icon text.
void fw_icon_text_rebuild(FwElement* object, int32_t variant, const char* text, float icon_size);

// The markup wrapped around a localized text before it is read into an element.
extern const char kFwMarkupPrefix[];
extern const char kFwMarkupSuffix[];
// Loads the localized markup of `key` into the text element. A second load on the same element
// starts again from the text the element had before the first.
void fw_icon_text_load_markup(FwTextElement* element, const char* key);
// Forgets the remembered element (its reference is dropped).
void fw_icon_text_forget_markup_target();
