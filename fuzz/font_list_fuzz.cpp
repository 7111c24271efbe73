// Font lists of the interface context: the input is the list buffer; every accepted record
// becomes a font slot, which is then measured and drawn into a draw list.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    static FixedMetricFace face;
    font_faces::add("Fixed", &face);
    UiContext ctx;
    if (ctx.load_fonts(data, size)) {
        DrawList2D list(4, 0);
        for (size_t i = 0; i < ctx.fonts.size() && i < 8; ++i) {
            const auto slot = static_cast<int32_t>(i);
            ctx.measure_text("ab|ButtonA|c", slot, 1.0f);
            ctx.wrap_text("ab cd ef", slot, 1.0f, 1, 15.0f);
            ctx.draw_text(nullptr, &list, "ab|ButtonA|c", slot, 1.0f, {255, 255, 255, 255}, 1, 2, 1.0f, nullptr);
        }
    }
    ctx.release_resources();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto list = [](int32_t count, int32_t records) {
        std::vector<uint8_t> out(8 + static_cast<size_t>(records) * 68, 0);
        std::memcpy(out.data() + 4, &count, 4);
        for (int32_t i = 0; i < records; ++i) {
            uint8_t* r = out.data() + 8 + i * 68;
            std::memcpy(r, "Fixed", 5);
            const int32_t base = 10 + i;
            std::memcpy(r + 64, &base, 4);
        }
        return out;
    };
    return {{"two_fonts", list(2, 2)}, {"count_past_end", list(3, 1)}, {"empty", list(0, 0)}};
}
