/*
 * Works out which text languages the region permits and which one is selected, both held in
 * g_language. init_language rebuilds the allowed list from g_region, tries the detected language
 * and falls back to the region's default. Detection calls the replaceable functions in
 * g_language_platform, so these, g_region and g_platform_kind must be set before init_language
 * runs. Later changes go through set_language, which applies the same allowed test.
 */
#include "platform/text/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "script/binding/fatal_error.h"

uint8_t g_region = 0;
uint8_t g_platform_kind = 0;
LanguageState g_language = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, kLanguageNone};

namespace {

struct LanguageRow {
    const char* name;
    uint32_t platform_id;
    const char* code;
};
// The macro drops the value column, so a row's position must equal its language value: the lookups
// return the index.
constexpr LanguageRow kLanguages[kLanguageCount] = {
#define LANGUAGE_ROW(value, name, id, code) {name, id, code},
    LANGUAGE_LIST(LANGUAGE_ROW)
#undef LANGUAGE_ROW
};

// Folds only A to Z, whatever the C locale. A prefix is not a match: "zh" against "zh-tw" fails
// where the terminator meets the hyphen.
bool ascii_equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

bool no_sdk() { return false; }
const char* no_locale() { return nullptr; }

// The process locale's language (the "ll" of "ll_CC.charset"), as a platform language identifier.
uint32_t locale_language_id() {
    // The first variable that is set and not empty decides, even if its language is unknown.
    // "de_DE.UTF-8" gives "de" and so 7; "C" matches no row and gives 0.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (!v || !*v) continue;
        char code[3] = {v[0], v[1], 0};
        for (const LanguageRow& row : kLanguages)
            if (row.platform_id && ascii_equal_ignoring_case(code, row.code)) return row.platform_id;
        return 0;
    }
    return 0;
}

// The range test comes first, so kLanguageNone (12) is refused without indexing past the array.
bool allowed(uint32_t value) { return value < kLanguageCount && g_language.available[value]; }

}  // namespace

LanguagePlatform g_language_platform = {no_sdk, no_locale, locale_language_id};

uint8_t detect_language() {
    if (g_platform_kind == 1) {
        if (!g_language_platform.sdk_loaded()) fatal_error("language: the platform SDK is not loaded");
        const char* locale = g_language_platform.sdk_locale();
        if (!locale) return kLanguageNone;
        for (int32_t i = 0; i < kLanguageCount; ++i)
            if (ascii_equal_ignoring_case(locale, kLanguages[i].code)) return static_cast<uint8_t>(i);
        return kLanguageNone;
    }
    // The mask keeps the primary language: 0x0407 becomes 7, which is German, value 2.
    const uint32_t primary = g_language_platform.default_language_id() & 0x3FF;
    // ChineseTraditional has id 0, and 0 also means an unknown locale, so without the zero test an
    // unknown locale would select it.
    for (int32_t i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].platform_id != 0 && kLanguages[i].platform_id == primary) return static_cast<uint8_t>(i);
    return kLanguageNone;
}

uint8_t region_default_language() {
    uint8_t d = 0;
    if (g_region == 4) d = 8;
    else if (g_region == 5) d = 10;
    else if (g_region == 7) d = 11;
    return (d != 0 && allowed(d)) ? d : 0;
}

uint8_t init_language() {
    std::memset(g_language.available, 1, sizeof g_language.available);
    auto only = [](std::initializer_list<int> keep) {
        std::memset(g_language.available, 0, sizeof g_language.available);
        for (int v : keep) g_language.available[v] = 1;
    };
    switch (g_region) {
        case 1: g_language.available[10] = 0; break;
        case 2: g_language.available[10] = g_language.available[11] = 0; break;
        case 3: only({0, 1, 4, 7}); break;
        case 4: only({0, 8}); break;
        case 5: only({0, 10}); break;
        case 6: only({0, 8, 9, 11}); break;
        case 7: only({0, 11}); break;
        case 8: only({0}); break;
        default: break;
    }
    // In region 4, a detected German (2) is not allowed, so the region default 8 is selected
    // instead.
    const uint8_t d = detect_language();
    if (d < kLanguageCount && allowed(d)) {
        g_language.current = d;
        return d;
    }
    const uint8_t f = region_default_language();
    if (allowed(f)) g_language.current = f;
    return f;
}

bool set_language(uint32_t value) {
    // Tested at full width before the cast, as 256 would otherwise narrow to 0 and pass as
    // English.
    if (!allowed(value)) return false;
    g_language.current = static_cast<uint8_t>(value);
    return true;
}

uint8_t get_language() { return g_language.current == kLanguageNone ? region_default_language() : g_language.current; }

uint8_t read_language(const void* data, int64_t size) {
    // The byte is returned without a range check; set_language refuses values of 12 and up.
    return (data && size > 0) ? *static_cast<const uint8_t*>(data) : kLanguageNone;
}

bool language_is_east_asian() { return g_language.current >= 8 && g_language.current <= 11; }

const char* language_name(uint8_t value) { return value < kLanguageCount ? kLanguages[value].name : ""; }
