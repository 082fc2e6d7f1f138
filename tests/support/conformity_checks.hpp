#pragma once
// The conformity of the mixed elements, read through the store alone: every live volume
// complex with a tetra list meets, on each quadrangular face, the same four vertices as a
// face of one other complex or as a surface quad, or the outside; no tetrahedron is in two
// complexes.
#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

ValidationReport CheckConformity(const kernel::Kernel& k);

}  // namespace kyt::test

#define EXPECT_MESH_CONFORMAL(k)                                             \
  do {                                                                       \
    const ::kyt::test::ValidationReport kyt_conf_ = ::kyt::test::CheckConformity(k); \
    EXPECT_TRUE(kyt_conf_.ok()) << kyt_conf_.Text();                         \
  } while (0)
