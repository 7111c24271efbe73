#pragma once
// Single-child containers: element nodes that make exactly one child in their constructor and give
// scripts a few operations on it. They draw nothing themselves; the child draws as any child does.
// The state icon switches an image icon between two images, the content box centres a content
// node and drives its three values, the text box holds a text that fills it.
#include <cstdint>

#include "ui/elements/ui_image_icon.h"
#include "ui/widgets/ui_element_base.h"
#include "ui/widgets/ui_text.h"

class NamedResourceHandle;
class NamedResourceService;

// The one single-child shape: the child is built by the derived constructor, appended to the
// child list and also held through a counted reference of the box's own, so that `child_node` stays
// valid after dispose has emptied the child list.
template <typename Child>
class UiSingleChildBox : public UiElementBase {
public:
    UiSingleChildBox() = default;
    explicit UiSingleChildBox(UiEnvironment* environment) : UiElementBase(environment, 2048, 1024) {}
    ~UiSingleChildBox() override {
        if (child_node) child_node->release();
    }

    Child* child_node = nullptr;

protected:
    // Takes over the creator's reference on the new child and appends it.
    void adopt_child(Child* made) {
        child_node = made;
        add_child(made);
    }
};

// The content node a content box centres: three values its drawing reads (left open: it draws
// nothing of its own).
class UiBoxContent : public UiNode {
public:
    UiBoxContent() = default;
    explicit UiBoxContent(UiEnvironment* environment) : UiNode(environment, 32, 0) {}

    float value_a = 0.0f;
    float value_b = 0.0f;
    float value_c = 1.0f;  // a fraction, 0 to 1
};

// Box width times this is the content's fraction.
constexpr float kContentWidthFactor = 1.0f / 1000.0f;
// The text box label's font slot.
constexpr int32_t kTextBoxFont = 22;

class UiStateIcon : public UiSingleChildBox<UiImageIcon> {
public:
    UiStateIcon() = default;
    explicit UiStateIcon(UiEnvironment* environment);
    // Releases the images that dispose did not.
    ~UiStateIcon() override;

    // Acquires the two images by name through the resource service (an empty or null name: none),
    // releasing the ones held before.
    void set_images(const char* first, const char* second);
    // first: the first image; else second: the second image; an absent choice changes nothing.
    void select_image(bool first, bool second);
    void dispose() override;

    NamedResourceService* resource_service = nullptr;
    NamedResourceHandle* first_image = nullptr;
    NamedResourceHandle* second_image = nullptr;

private:
    void release_images();
};

class UiContentBox : public UiSingleChildBox<UiBoxContent> {
public:
    UiContentBox() = default;
    explicit UiContentBox(UiEnvironment* environment);

    void centre_content();
    void fit_content();
};

class UiTextBox : public UiSingleChildBox<UiText> {
public:
    UiTextBox() = default;
    explicit UiTextBox(UiEnvironment* environment);

    void set_text(const char* text);
    // Sets the horizontal alignment and centres vertically; invalidates the label only on a change.
    void set_alignment(int32_t h);
};

extern LuaBoundClass g_ui_state_icon_class;
extern LuaBoundClass g_ui_content_box_class;
extern LuaBoundClass g_ui_text_box_class;
