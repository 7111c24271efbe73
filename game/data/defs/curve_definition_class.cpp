// CurveDefinition as a script class: construction, destruction, the member-wise copy that its
// to-native conversion applies to a destination, and the few header members scripts read.
#include "game/data/defs/curve_definition_class.h"

#include <cstring>

#include "script/binding/value_classes.h"

LuaBoundClass g_curve_definition_class;

void curve_definition_assign(CurveDefinition& to, const CurveDefinition& from) {
    if (&to == &from) return;
    std::memcpy(static_cast<CurveDefinitionBase*>(&to), static_cast<const CurveDefinitionBase*>(&from),
                sizeof(CurveDefinitionBase));
    std::memcpy(&to.grid, &from.grid, sizeof to.grid);
    CodeList64& codes = to.codes;
    codes.count = 0;
    const int32_t n = from.codes.count < 0 ? 0 : (from.codes.count > 64 ? 64 : from.codes.count);
    std::memcpy(codes.entries, from.codes.entries, static_cast<size_t>(n) * sizeof(uint16_t));
    codes.count = n;
    codes.tail_word = from.codes.tail_word;
    codes.marker = from.codes.marker;
    codes.value = from.codes.value;
}

namespace {

// With a destination the source is copied into it member by member; the source is returned
// either way, so callers that only want the object get it as with the default conversion.
void* definition_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    auto* source = static_cast<CurveDefinition*>(LuaBinding::to_native(L, d, arg, nullptr));
    if (out && out != source) curve_definition_assign(*static_cast<CurveDefinition*>(out), *source);
    return source;
}

int32_t definition_size() { return static_cast<int32_t>(sizeof(CurveDefinition)); }
void definition_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(CurveDefinition));
    static_cast<CurveDefinition*>(object)->construct();
}
void definition_destruct(LuaClassDescriptor*, void* object) { static_cast<CurveDefinition*>(object)->release(); }

// The code list follows the header and the grid.
constexpr int32_t kCodesOffset = static_cast<int32_t>(sizeof(CurveDefinitionBase) + sizeof(QuantizedGrid));
static_assert(kCodesOffset + sizeof(CodeList64) == sizeof(CurveDefinition));

void definition_members(LuaClassBuilder& b) {
    b.field("gain", &CurveDefinitionBase::gain);
    b.add_value_field_b("tail_vector", kCurveTailVectorOffset);
    b.add_uint32_field("key", kCurveKeyOffset);
    b.add_int32_field_readonly("code_count", kCodesOffset + offsetof(CodeList64, count));
}

const LuaClassSpec kDefinitionSpec{.name = "CurveDefinition", .bound = &g_curve_definition_class, .alignment = 16,
                                   .size_of = definition_size, .to_native = definition_to_native,
                                   .construct = definition_construct, .destruct = definition_destruct,
                                   .members = definition_members};
LUA_REGISTER_CLASS(kDefinitionSpec);

}  // namespace
