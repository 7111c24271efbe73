#pragma once
// A script state with a ready context (known style colours, a fixed-metric font in slot 5) and an
// environment named `env`, and readers of what a node recorded in its draw list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/script_fixture.h"
#include "tests/ui/support/loaded_skin.h"
#include "tests/ui/support/skin_writers.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

// The style colour each test skin gives id n: {n & 0xFF, n >> 8, 7, 255}.
inline uint32_t test_style_word(int32_t id) {
    const uint8_t v[4] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), 7, 255};
    uint32_t out;
    std::memcpy(&out, v, 4);
    return out;
}

struct ElementBox {
    float x0, y0, x1, y1;
    uint8_t r, g, b, a;
};

inline ElementBox element_box(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    ElementBox box{e.vertices[0].x, e.vertices[0].y, e.vertices[0].x, e.vertices[0].y, e.vertices[0].r,
                   e.vertices[0].g, e.vertices[0].b, e.vertices[0].a};
    for (int32_t k = 1; k < e.vertex_count; ++k) {
        box.x0 = std::min(box.x0, e.vertices[k].x);
        box.y0 = std::min(box.y0, e.vertices[k].y);
        box.x1 = std::max(box.x1, e.vertices[k].x);
        box.y1 = std::max(box.y1, e.vertices[k].y);
    }
    return box;
}

// The style id an element was painted with (its red and green bytes), or -1.
inline int32_t element_style(const DrawList2D& list, int32_t i) {
    const ElementBox b = element_box(list, i);
    if (b.b != 7) return -1;
    return b.r | (b.g << 8);
}

class WidgetFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        font_faces::add("Fixed", &fixed_);
        std::vector<std::pair<std::string, int32_t>> fonts(32, {"Fixed", 20});
        auto list = write_font_list(fonts);
        ASSERT_TRUE(context_.load_fonts(list.data(), list.size()));
        for (int32_t id = 0; id < kUiStyleCount; ++id) context_.style[id] = test_style_word(id);
        skin_.install(context_);
        env_.set(kUiContextName, &context_);
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &env_);
        lua_setglobal(L, "env");
    }
    void TearDown() override {
        run("collectgarbage(); collectgarbage()");
        ScriptFixture::TearDown();
        font_faces::remove("Fixed");
    }
    template <typename T>
    T* object(const char* expression, LuaBoundClass& bound) {
        run(std::string("return ") + expression, 1);
        auto* p = static_cast<T*>(LuaBinding::test_native(L, &bound.descriptor, -1));
        lua_pop(L, 1);
        return p;
    }

    FixedMetricFace fixed_;
    LoadedSkin skin_;
    UiContext context_;
    UiEnvironment env_;
};
