// The transport-mode selection and its script enumeration.
#include "script/binding/transport_mode.h"

#include <cstdio>
#include <cstring>

uint8_t g_transport_mode = kTransportNone;
ModeTextRecord g_transport_mode_text;
LuaBoundClass g_transport_mode_class;

#define TRANSPORT_EXPECTED(mode, name, configured) mode_hash_value(configured),
// select_configured_mode stores the index of the matching entry as the mode, so the list must stay
// in mode order, numbered from 0 without gaps, and hold six entries.
const int32_t kTransportModeExpected[6] = {TRANSPORT_MODE_LIST(TRANSPORT_EXPECTED)};
#undef TRANSPORT_EXPECTED

void ModeTextRecord::init() {
    data = inline_chars;
    length = 0;
    capacity = kCapacity;
    std::memset(inline_chars, 0, sizeof inline_chars);
}

void ModeTextRecord::assign_lower(const char* text, size_t count) {
    // The clamp leaves inline_chars[23] as the zero terminator, where the digit scan of
    // mode_text_number stops at the latest.
    if (count > static_cast<size_t>(kCapacity)) count = kCapacity;
    // mode_text_resets sums all 24 bytes, so characters left over from a longer earlier text would
    // change its result.
    std::memset(inline_chars, 0, sizeof inline_chars);
    for (size_t i = 0; i < count; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        inline_chars[i] = c;
    }
    data = inline_chars;
    length = static_cast<int32_t>(count);
}

bool mode_text_resets(const ModeTextRecord& record) {
    int32_t sum = 0;
    for (char c : record.inline_chars) sum += static_cast<signed char>(c);
    // The text "7" sums to 55 and 55 % 4 is 3, so it resets; "8" sums to 56 and does not. A
    // negative sum never gives 3, because % keeps the sign of its left operand.
    return sum % 4 == 3;
}

int64_t mode_text_number(const ModeTextRecord& record) {
    const char* p = record.inline_chars;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    int64_t v = 0;
    // Eighteen digits stay below 10^18, so v cannot overflow; further digits are ignored.
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 18; ++p, ++digits) v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

void select_configured_mode(const SettingsLookup& settings, const char* key, ModeTextRecord& record,
                            const int32_t (&expected)[6], uint8_t& mode) {
    NameHandle* value = settings.find ? settings.find(settings.store, NameArg(key)) : nullptr;
    if (value) {
        // FNV-1a of the whole text with A-Z lower-cased.
        uint32_t h = kFnv32Basis;
        const char* text = value->c_str();
        for (uint32_t i = 0; i < value->length(); ++i) {
            const char c = static_cast<char>(fold_ascii_upper(static_cast<unsigned char>(text[i])));
            h = hash_name32(&c, 1, h);
        }
        // Room for ten characters and the terminator: -1234567890 is cut to -123456789, the same
        // value mode_hash_value gets by dividing by 10. A larger buffer would break the match for
        // such hashes.
        char digits[11] = {};
        std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(h));
        record.assign_lower(digits, std::strlen(digits));
        // The reset precedes the match, so it shows only when no expected value equals the number.
        if (mode_text_resets(record)) mode = 0;
    }
    // This runs without a setting too, on whatever the record already holds; a cleared record
    // reads as 0.
    const int64_t number = mode_text_number(record);
    for (uint8_t m = 0; m < 6; ++m) {
        if (number == expected[m]) {
            mode = m;
            break;
        }
    }
}

void select_transport_mode(const SettingsLookup& settings) {
    select_configured_mode(settings, kTransportSettingKey, g_transport_mode_text, kTransportModeExpected,
                           g_transport_mode);
}

namespace {

int push_transport_mode(lua_State* L) {
    return g_transport_mode_class.descriptor.push(L, &g_transport_mode_class.descriptor, &g_transport_mode);
}

#define TRANSPORT_ENUM_VALUE(mode, name, configured) {#name, mode},
const LuaEnumValue kTransportModeValues[] = {TRANSPORT_MODE_LIST(TRANSPORT_ENUM_VALUE)};
#undef TRANSPORT_ENUM_VALUE
const LuaMethod kTransportFunctions[] = {{"mode", push_transport_mode}};

const LuaClassSpec kTransportModeSpec{.name = "TransportMode", .bound = &g_transport_mode_class,
                                      .storage = kLuaStorageEnum, .alignment = 1, .to_native = value1_to_native,
                                      .push = value1_push, .trivial = true, .enum_values = kTransportModeValues,
                                      .module = "transport", .module_functions = kTransportFunctions};
LUA_REGISTER_CLASS(kTransportModeSpec);

}  // namespace
