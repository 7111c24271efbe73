#pragma once
// The text languages: which ones the configured region allows, the user's language detected from
// the platform, the region default, the selected language and its one-byte saved form.
#include <cstdint>

// value, script name, platform primary-language id (0: none), locale code of the platform SDK
#define LANGUAGE_LIST(X)                  \
    X(0, "English", 9, "en")              \
    X(1, "French", 12, "fr")              \
    X(2, "German", 7, "de")               \
    X(3, "Italian", 16, "it")             \
    X(4, "Spanish", 10, "es")             \
    X(5, "Polish", 21, "pl")              \
    X(6, "Russian", 25, "ru")             \
    X(7, "Portuguese", 22, "pt")          \
    X(8, "Chinese", 4, "zh")              \
    X(9, "ChineseTraditional", 0, "zh-tw") \
    X(10, "Japanese", 17, "ja")           \
    X(11, "Korean", 18, "ko")

constexpr int32_t kLanguageCount = 12;
constexpr uint8_t kLanguageNone = 12;

// The configured region (0 to 8) and the platform family (1: the platform SDK supplies the locale).
extern uint8_t g_region;
extern uint8_t g_platform_kind;

// Where detection asks the platform. The defaults read the process locale; tests replace them.
struct LanguagePlatform {
    // The platform SDK is loaded.
    bool (*sdk_loaded)();
    // The SDK's locale text for the user, or null.
    const char* (*sdk_locale)();
    // The user's default language identifier (primary language in the low 10 bits).
    uint32_t (*default_language_id)();
};
extern LanguagePlatform g_language_platform;

struct LanguageState {
    uint8_t available[kLanguageCount];
    uint8_t current;
};
extern LanguageState g_language;

uint8_t detect_language();
uint8_t region_default_language();
uint8_t init_language();
bool set_language(uint32_t value);
uint8_t get_language();
// The first byte of a loaded language file (kLanguageNone for an empty one).
uint8_t read_language(const void* data, int64_t size);
// True when the selected language is one of the East Asian ones (8 to 11).
bool language_is_east_asian();
const char* language_name(uint8_t value);
