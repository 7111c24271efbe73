// Single-child containers and the image icon: which image the state icon chooses, who holds the
// image references, the content box's fitting and centring, and the text box's label set-up,
// alignment and forwarding.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/ui_containers.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

namespace {

class ContainerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
    }
    void TearDown() override {
        run("box = nil");
        WidgetFixture::TearDown();
    }
    template <typename T>
    T* make(const char* cls, LuaBoundClass& bound) {
        run(std::string("box = ") + cls + "(env); box:set_layout(0, 40, 0, 30, 0, 300, 0, 120)");
        return object<T>("box", bound);
    }
    TestTextureService textures_;
};

TEST_F(ContainerTest, StateIconChoosesTheFirstImageFirstAndKeepsItsIconOtherwise) {
    auto* box = make<UiStateIcon>("UiStateIcon", g_ui_state_icon_class);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->child_count(), 1);
    EXPECT_EQ(box->child(0), box->child_node);
    run("box:select_image(true, true)");  // no images yet: nothing happens
    EXPECT_EQ(box->child_node->image, nullptr);

    box->set_images("first", "second");
    NamedResourceHandle* first = box->first_image;
    NamedResourceHandle* second = box->second_image;
    struct Step {
        const char* call;
        NamedResourceHandle* shown;
    } steps[] = {{"box:select_image(nil, 1)", second},      {"box:select_image(false, false)", second},
                 {"box:select_image(true, true)", first},   {"box:select_image(false, true)", second},
                 {"box:select_image(1, false)", first}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.call);
        run(s.call);
        EXPECT_EQ(box->child_node->image, s.shown);
    }

    // A missing first image with both flags changes nothing, though the second is there.
    box->set_images("", "second");
    run("box:select_image(false, true)");
    box->child_node->cache_valid = 1;
    run("box:select_image(true, true)");
    EXPECT_EQ(box->child_node->image, box->second_image);
    EXPECT_TRUE(box->child_node->is_cache_valid());
}

TEST_F(ContainerTest, ImageReferencesAreHeldByBoxAndIconAndAllReleased) {
    auto* box = make<UiStateIcon>("UiStateIcon", g_ui_state_icon_class);
    box->set_images("first", "second");
    run("box:select_image(true, false)");
    EXPECT_EQ(textures_.references("first"), 2);  // the box's and the icon's own
    run("box:select_image(false, true)");
    EXPECT_EQ(textures_.references("first"), 1);  // the icon let go of the replaced image
    EXPECT_EQ(textures_.references("second"), 2);
    run("box:dispose()");
    EXPECT_EQ(box->first_image, nullptr);
    EXPECT_EQ(textures_.references("first"), 0);
    EXPECT_EQ(textures_.references("second"), 0);

    // Destroyed without dispose: the destructor releases what the box and icon still hold.
    auto* other = new UiStateIcon(&env_);
    other->set_images("first", "second");
    other->select_image(true, false);
    EXPECT_EQ(textures_.references("first"), 2);
    other->release();
    EXPECT_EQ(textures_.references("first"), 0);
    EXPECT_EQ(textures_.references("second"), 0);
}

TEST_F(ContainerTest, ImageIconDrawsOneFixedSquareAtTheParentsAlpha) {
    auto* box = make<UiStateIcon>("UiStateIcon", g_ui_state_icon_class);
    UiImageIcon* icon = box->child_node;
    icon->set_layout(0, 10, 0, 20, 0, 0, 0, 0);
    ScissorStack scissor;
    icon->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(icon->draw_list->element_count(), 0);  // nothing to show, still marked drawn
    EXPECT_TRUE(icon->is_cache_valid());

    box->set_images("first", "");
    box->select_image(true, false);
    box->set_alpha(0.5f);
    icon->draw_content(&context_, &scissor, nullptr);
    ASSERT_EQ(icon->draw_list->element_count(), 1);
    const ElementBox b = element_box(*icon->draw_list, 0);
    EXPECT_FLOAT_EQ(b.x0, 50.0f);
    EXPECT_FLOAT_EQ(b.y0, 30.0f + 20.0f + kIconOffsetY);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, kIconSize);
    EXPECT_FLOAT_EQ(b.y1 - b.y0, kIconSize);
    EXPECT_EQ(b.r, 255);
    EXPECT_EQ(b.a, 127);  // half the parent's opacity, truncated
    icon->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(icon->draw_list->element_count(), 1);  // redrawn, not appended
}

TEST_F(ContainerTest, ContentBoxFitsAndCentresItsContent) {
    auto* box = make<UiContentBox>("UiContentBox", g_ui_content_box_class);
    UiBoxContent* content = box->child_node;
    EXPECT_FLOAT_EQ(content->value_c, 1.0f);
    for (auto [width, expected] : {std::pair{0.0f, 0.0f}, std::pair{1.0e7f, 1.0f}}) {
        box->set_width(0.0f, width);
        run("box:fit_content()");
        EXPECT_FLOAT_EQ(content->value_c, expected) << width;
    }
    box->set_width(0.0f, 300.0f);
    run("box:fit_content()");
    EXPECT_GT(content->value_c, 0.0f);
    EXPECT_LT(content->value_c, 1.0f);

    // A content larger than the box gets negative offsets.
    content->set_width(0.0f, 500.0f);
    content->set_height(0.0f, 20.0f);
    run("box:centre_content()");
    EXPECT_FLOAT_EQ(content->x_offset, -100.0f);
    EXPECT_FLOAT_EQ(content->y_offset, 50.0f);
    EXPECT_FLOAT_EQ(content->x_ratio, 0.0f);

    // Writing a value invalidates the content even when it is unchanged.
    run("box.value_b = 0.25");
    EXPECT_FLOAT_EQ(content->value_b, 0.25f);
    content->cache_valid = 1;
    run("box.value_b = box.value_b");
    EXPECT_FALSE(content->is_cache_valid());
    run("assert(box.value_a == 0)");
}

TEST_F(ContainerTest, TextBoxLabelFillsTheBoxCentredInFontSlot22) {
    auto* box = make<UiTextBox>("UiTextBox", g_ui_text_box_class);
    UiText* label = box->child_node;
    EXPECT_EQ(label->font, 22);
    EXPECT_EQ(label->halign, 1);
    EXPECT_EQ(label->valign, 1);
    EXPECT_FLOAT_EQ(label->UiNode::width(), box->width());
    EXPECT_FLOAT_EQ(label->UiNode::height(), box->height());

    run("box:set_text('Over 12')");
    EXPECT_STREQ(label->text->c_str(), "Over 12");
    run("box:set_text_fit_box('other', 'o', 1, 0.5, 0.5, 1, true)");
    EXPECT_STREQ(label->text->c_str(), "Over 12");
    run("box:set_text_fit('fitted', 'f', 1, 0.5, 0.5, false)");
    EXPECT_STREQ(label->text->c_str(), "fitted");
    EXPECT_NE(run_error("box:set_text({})"), "");

    // Writing the current alignment does not invalidate; another value does and centres vertically.
    label->cache_valid = 1;
    run("box.alignment = box.alignment");
    EXPECT_TRUE(label->is_cache_valid());
    label->valign = 0;
    run("box.alignment = box.alignment");
    EXPECT_EQ(label->valign, 1);
    EXPECT_FALSE(label->is_cache_valid());
    label->cache_valid = 1;
    run("box.alignment = 2");
    EXPECT_EQ(label->halign, 2);
    EXPECT_FALSE(label->is_cache_valid());

    label->cache_valid = 1;
    run("box:set_style(" + std::to_string(label->colour) + ")");
    EXPECT_FALSE(label->is_cache_valid());  // also when unchanged
    run("box:set_style(40)");
    EXPECT_EQ(label->colour, 40);
    // The element base's members reach every container.
    run("assert(box.element_flag_a == false)");
}

}  // namespace
