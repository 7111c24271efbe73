#include "game/bindings/rules_preset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geometry/random.h"
#include "host/os/time.h"
#include "host/thread/thread.h"
#include "script/binding/perf_time_base.h"
#include "startup/name_constants.h"

namespace {

uint8_t code_key(const MatchRules& rules, int32_t i) {
    return reinterpret_cast<const uint8_t*>(&rules.codes.codes[i])[0];
}

void set_text(char* field, int32_t size, const char* text) {
    std::memset(field, 0, static_cast<size_t>(size));
    for (int32_t i = 0; text && i + 1 < size && text[i]; ++i) field[i] = text[i];
}

}  // namespace

RulesPreset::RulesPreset() {
    // Padding is zeroed too, so that a preset copied byte for byte carries no stale bytes.
    std::memset(reinterpret_cast<uint8_t*>(this) + sizeof(MatchRules), 0, sizeof(RulesPreset) - sizeof(MatchRules));
    id_1 = id_2 = kNoId;
    code_index = 0;
    option_c = 0;
    set_text(text_g1, kTextBytes, kDefaultText);
    set_text(text_g2, kTextBytes, kDefaultText);
#define RULES_PRESET_DEFAULT(name, value) name = value;
    RULES_PRESET_PAIR_BYTES(RULES_PRESET_DEFAULT)
    RULES_PRESET_MID_BYTES(RULES_PRESET_DEFAULT)
    RULES_PRESET_TAIL_BYTES(RULES_PRESET_DEFAULT)
#undef RULES_PRESET_DEFAULT
    entries.init();
    date.init();
    restamp();
}

void RulesPreset::destroy() {
    entries.count = 0;
    rules.codes.count = 0;
}

bool RulesPreset::assign(const RulesPreset& src) {
    // The compared fields, in the order of the tests; the first difference decides.
    bool differ = std::strncmp(text_g1, src.text_g1, kTextBytes) != 0 ||
                  std::strncmp(text_g2, src.text_g2, kTextBytes) != 0;
    const uint8_t RulesPreset::* const kBytes[] = {
        &RulesPreset::pref_a1, &RulesPreset::pref_a2, &RulesPreset::pref_b1,  &RulesPreset::pref_b2,
        &RulesPreset::pref_c1, &RulesPreset::pref_c2, &RulesPreset::pref_d1,  &RulesPreset::pref_d2,
        &RulesPreset::pref_e1, &RulesPreset::pref_e2, &RulesPreset::value_u2, &RulesPreset::choice_t,
        &RulesPreset::choice_r, &RulesPreset::choice_c, &RulesPreset::code,   &RulesPreset::choice_i,
        &RulesPreset::choice_r2, &RulesPreset::value_u1, &RulesPreset::choice_b, &RulesPreset::choice_f,
        &RulesPreset::choice_g, &RulesPreset::choice_a2, &RulesPreset::choice_w, &RulesPreset::choice_e,
        &RulesPreset::flag_3,  &RulesPreset::flag_4,  &RulesPreset::flag_5};
    for (auto m : kBytes) differ = differ || this->*m != src.*m;
    differ = differ || id_1 != src.id_1 || id_2 != src.id_2 || code67_n != src.code67_n || code67_s != src.code67_s;
    differ = differ || !rules.equals(src.rules);
    differ = differ || option_l != src.option_l || code_index != src.code_index || choice_a1 != src.choice_a1 ||
             flag_1 != src.flag_1 || flag_2 != src.flag_2;
    // The copy happens whether or not anything differed.
    if (&src != this) std::memcpy(static_cast<void*>(this), &src, sizeof(RulesPreset));
    return differ;
}

void RulesPreset::restamp() {
    // Microseconds since the program's counter base, kept to the low 32 bits (the first product
    // wraps in 32 bits), as the generator's state for one step.
    const int64_t ticks = perf_elapsed_ticks();
    const int64_t freq = perf_time_base().frequency;
    const uint32_t whole = static_cast<uint32_t>(ticks / freq) * 1000000u;
    const uint32_t micros = whole + static_cast<uint32_t>((ticks % freq) * 1000000 / freq);
    match_seed = lcg31_step(static_cast<int32_t>(micros));
    const int64_t seconds = host::file_time_to_unix_seconds(host::file_time_now());
    const int64_t counter = host::perf_counter();
    char text[261];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(counter));
    set_text(match_uid, kUidBytes, text);
}

void RulesPreset::assign_rules(const MatchRules& src) {
    rules.assign(src);
    const int32_t n = rules.codes.count;
    for (int32_t i = 0; i < n; ++i) {
        if (code_key(rules, i) == code) {
            code_index = i;
            return;
        }
    }
    // No code 0 to fall back to: the selection stays as it was.
    if (n <= 0) return;
    code = code_key(rules, 0);
    code_index = 0;
}

void RulesPreset::select_code(uint8_t c) {
    code = c;
    for (int32_t i = 0; i < rules.codes.count; ++i)
        if (code_key(rules, i) == c) code_index = i;
}

int32_t RulesPreset::code_from_number(float x) {
    double integral = 0.0;
    const double fraction = std::modf(static_cast<double>(x), &integral);
    // A number without an integral part in range (not a number, or beyond the codes' 32 bits)
    // counts from 0 or from the nearest end.
    if (std::isnan(integral)) integral = 0.0;
    integral = std::clamp(integral, -1073741824.0, 1073741823.0);
    int32_t code = 2 * static_cast<int32_t>(integral);
    if (fraction >= 0.5) code += 1;  // false for a fraction that is not a number
    return code;
}

NameHandle* RulesPreset::code_text(uint8_t c) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(code_number(c)));
    return StringPool::instance().intern(text);
}

namespace {
// Interned when the module starts, with the engine's other name constants: a name a script's first
// call made would outlive the run unaccounted.
const NameConstant kHolderTypeName{"RulesPresetHolder"};
}  // namespace

NameHandle* RulesPresetHolder::type_name() { return name_add_ref(kHolderTypeName.get()); }
