// Transforms of a whole bounded text keep its length and character boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/binding/bounded_text.h"

namespace {

TEST(BoundedTextTest, UpperCasingTouchesOnlyAsciiLetters) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc xyz", "ABC XYZ"},
        {"Mixed 09 _@[`{", "MIXED 09 _@[`{"},  // the bytes just outside a-z stay
        // e-acute (C3 A9) and the euro sign (E2 82 AC) keep all their bytes.
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9T\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        PathString s;
        s.init();
        s.append(c.in);
        path_string_to_upper(s);
        EXPECT_EQ(std::string(s.data, static_cast<size_t>(s.length)), c.out) << c.in;
        EXPECT_EQ(s.length, static_cast<int32_t>(std::strlen(c.out)));
        EXPECT_EQ(s.data[s.length], 0);
    }
}

}  // namespace
