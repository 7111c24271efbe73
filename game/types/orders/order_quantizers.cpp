#include "game/types/orders/order_quantizers.h"

const ValueQuantizer g_order_position_quantizer{-200.0f, 200.0f, 0.25f, 0};
const ValueQuantizer g_order_facing_quantizer{-180.0f, 180.0f, 1.0f, 0};
