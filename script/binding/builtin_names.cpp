/*
 * Finds a built-in name's text by searching a small table for its number, so entries may stand in
 * any order.
 */
#include "script/binding/builtin_names.h"

namespace {

struct BuiltinName {
    int32_t number;
    const char* text;
};
constexpr BuiltinName kBuiltinNames[] = {{kDefaultSceneName, "scene_default"}, {kGraphSceneName, "scene_setup_graph"}};

}  // namespace

const char* builtin_name_text(int32_t number) {
    for (const BuiltinName& n : kBuiltinNames)
        if (n.number == number) return n.text;
    return nullptr;
}
