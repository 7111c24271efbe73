#pragma once
// Control face of the user's nation id for tests.
#include <cstdint>

namespace host::testing {
void set_user_nation_id(int32_t id);
}
