#pragma once
// The parameter slots, in value order (0 to 56). Their value names are also the member names of
// the override block's optional floats, position k for value k.
#include <cstdint>

#define PARAM_SLOT_IDS(X)                                                                               \
    X(param00) X(param01) X(param02) X(param03) X(param04) X(param05) X(param06) X(param07) X(param08) \
    X(param09) X(param10) X(param11) X(param12) X(param13) X(param14) X(param15) X(param16) X(param17) \
    X(param18) X(param19) X(param20) X(param21) X(param22) X(param23) X(param24) X(param25) X(param26) \
    X(param27) X(param28) X(param29) X(param30) X(param31) X(param32) X(param33) X(param34) X(param35) \
    X(param36) X(param37) X(param38) X(param39) X(param40) X(param41) X(param42) X(param43) X(param44) \
    X(param45) X(param46) X(param47) X(param48) X(param49) X(param50) X(param51) X(param52) X(param53) \
    X(param54) X(param55) X(param56)

enum class ParamSlotId : uint8_t {
#define PARAM_SLOT_ENUM(name) name,
    PARAM_SLOT_IDS(PARAM_SLOT_ENUM)
#undef PARAM_SLOT_ENUM
    Count
};
constexpr int32_t kParamSlotCount = static_cast<int32_t>(ParamSlotId::Count);
static_assert(kParamSlotCount == 57);

// The value names, index k for value k.
inline constexpr const char* kParamSlotNames[kParamSlotCount] = {
#define PARAM_SLOT_NAME(name) #name,
    PARAM_SLOT_IDS(PARAM_SLOT_NAME)
#undef PARAM_SLOT_NAME
};
