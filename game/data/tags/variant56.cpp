/*
 * Refines the controller base in setup, weighting and saved form. Setup lets the base record its
 * value first and only then marks players of the two teams. Declaring, writing and reading build
 * one layout name from the type code and version and pass it to the base's named helpers; reading
 * falls back to an older layout, taken field by field, when that name is absent. The script class
 * inherits the base's properties.
 */
#include "game/data/tags/variant56.h"

#include <cstdio>
#include <new>

#include "records/layouts/schema_blob.h"
#include "script/binding/instance_identity.h"
#include "script/binding/lua_class.h"

Variant56::~Variant56() {
    // The base destructor and the members' own destructors release the same storage again
    // afterwards, so release and destroy must tolerate repeated calls.
    for (int32_t k = 4; k >= 0; --k) lists[k].release();
    core.destroy();
}

void Variant56::layout_name(char (&out)[262]) {
    std::snprintf(out, sizeof out, kNameFormat, kLayoutBaseName, kTypeCode, kVersion);
}

void Variant56::setup_sides(int32_t a, int32_t b, int32_t c, void*, void*, void*, void*, const uint16_t* v) {
    int32_t value = setup_value(a, b, c);
    // With the base's default answer of -1 the level decides: level 16 gives 5, while level 3
    // gives -8, passed on still negative.
    if (value < 0) value = static_cast<int32_t>(level) - 11;
    setup_sides_base(a, b, c, &kSetupGlobal, value);
    if (!v || *v < kMarkFromYear) return;
    for (int32_t side = 0; side < 2; ++side) {
        const ControllerTeam* team = side_team(side);
        if (!team) continue;
        const int32_t n = team->count < ControllerTeam::kMaxPlayers ? team->count : ControllerTeam::kMaxPlayers;
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t number = team->players[i];
            if (number < players.count) players.as<ControllerPlayer>(number).side_marker = kSideMarkers[side];
        }
    }
}

void Variant56::assign_weights(int32_t mode, WeightState& state) {
    if (mode == 1) return;
    const bool less = state.count_a < state.count_b;
    const bool flag = (state.flags & 2) != 0;
    // Counts 3 and 5 with bit 1 clear give A the weight; setting the bit gives it to B. Equal
    // counts are not less, so B gets it with the bit clear.
    if (less != flag) {
        state.weight_a = kWeight;
        state.weight_b = 0.0f;
    } else {
        state.weight_b = kWeight;
        state.weight_a = 0.0f;
    }
}

void Variant56::declare_layout(RecordDatabase& db) {
    char name[262];
    layout_name(name);
    declare_named(db, name, kTypeCode, kVersion, 0, 0, 0);
}

void Variant56::write(RecordDatabase& db, ByteBuffer& buffer, uint32_t offset) const {
    char name[262];
    layout_name(name);
    write_named(db, name, buffer, offset);
}

void Variant56::read(RecordDatabase& db, const RecordBlob& blob, uint32_t offset) {
    char name[262];
    layout_name(name);
    if (db.find_layout(NameArg(name))) {
        read_named(db, name, blob, offset);
        return;
    }
    const RecordLayout* older = db.find_layout(NameArg(kOlderLayoutName));
    if (!older) return;
    const RecordField* base_field = older->find_field(NameArg(kBaseField));
    for (int32_t k = 0; k < 5; ++k) {
        char list_layout[262];
        char field_name[32];
        std::snprintf(list_layout, sizeof list_layout, kListLayoutFormat, kOlderLayoutName, k);
        std::snprintf(field_name, sizeof field_name, kListFieldFormat, k);
        RecordLayout* layout = db.find_layout(NameArg(list_layout));
        const RecordField* field = older->find_field(NameArg(field_name));
        // A list without its layout or field keeps its current contents, and the remaining lists
        // are still read.
        if (!layout || !field) continue;
        SchemaContext ctx{layout, &db, &lists[k], nullptr, &blob, offset + field->offset, 0};
        DualList192::read(ctx);
    }
    if (!base_field) return;
    RecordLayout* part = db.layout_at(base_field->layout);
    // A field whose type is a builtin layout holds no base part, so the read ends here with the
    // lists already loaded.
    if (!part || base_field->layout >= kFirstBuiltinLayout) return;
    SchemaContext ctx{part, &db, this, nullptr, &blob, offset + base_field->offset, 0};
    read_part(ctx);
}

// The script class: the base's members under the derived name; engine objects of this class are
// pushed as it (push_controller). Scripts cannot construct it.
LuaBoundClass g_variant56_class;

namespace {

const LuaClassSpec kVariant56Spec{.name = "Variant56",
                                  .bound = &g_variant56_class,
                                  .base = &g_controller_base_class,
                                  .alignment = 8,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = lua_instance_identity<Variant56>};
LUA_REGISTER_CLASS(kVariant56Spec);

}  // namespace
