#pragma once
// The world command that adds a quantised amount to one entity's value in a world table, keeping
// the value within [0, kClampMax].
#include <cstdint>

#include "script/hosting/component_table.h"
#include "script/hosting/world_command.h"
#include "script/modules/quantized_grid.h"

inline constexpr const char* kAmountTableName = "amounts";
inline constexpr ValueQuantizer kAmountQuantizer{-5.0f, 5.0f, 0.01f, 0};

class AddAmountCommand : public WorldCommand {
public:
    EntityIndex entity = kNoEntity;
    uint64_t bucket = 0;

    float amount() const { return ValueQuantizer::value_of(bucket, kAmountQuantizer); }
    NameHandle* type_name() const override;
    // entity as a ranged integer (range 129, negative: no entity), then the bucket bounded by n + 1.
    void visit(Visitor* visitor) override;
    // Nothing without the table or the entity's element.
    void apply(EntityWorld* world) override;

    static int32_t type_number();
    static void set_type_number(int32_t n);
    static void destroy(AddAmountCommand* command);
    void on_script_released() override { destroy(this); }
};

extern LuaBoundClass g_add_amount_command_class;
