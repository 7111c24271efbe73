// KindedVector and its kind enumeration.
#include "game/types/kinded_vector.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class KindedVectorScript : public ScriptFixture {};

TEST_F(KindedVectorScript, KindVectorAndScalar) {
    run("kv = KindedVector(); kv.kind = VectorKind.offset; kv.vector = Float2ValueA(1, 2)");
    // The script never assigns scalar, so the 0 is its starting value.
    EXPECT_TRUE(truth("kv.kind == VectorKind.offset and kv.scalar == 0 and kv.vector.y == 2"));
    // VectorKind can be indexed by name or by number: 2 has an entry and 3 has none.
    EXPECT_TRUE(truth("VectorKind.point ~= nil and VectorKind[3] == nil and VectorKind[2] ~= nil"));
}

}  // namespace
