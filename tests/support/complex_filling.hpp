#pragma once
// The filling check of an inserted volume complex: its attached tetrahedra fill it
// exactly. Independent of the insertion engine: the complex is read through its local
// tables and the tetrahedra through the store alone.
#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

// For complex c (with a tetra list):
//   - every face of its tetrahedra that two of them do not share has its three vertices on
//     one face of the complex, in that face's orientation (an even permutation of its
//     order, the tetrahedron's face taken with its normal inward), and each triangular
//     face of the complex is one such face, each quadrilateral face two (one diagonal);
//   - the tetrahedra's volumes add up to the complex's volume within 1e-9 relative, the
//     volume bounded by the face triangles found (planar faces: either diagonal);
//   - every tetrahedron's centroid lies inside the complex or on its boundary (within
//     1e-9 of its size) with respect to every one of those face triangles.
// A flat tetrahedron lying in a face (volume 0) passes.
ValidationReport CheckComplexFilling(const kernel::Kernel& k, int c);

}  // namespace kyt::test

#define EXPECT_COMPLEX_FILLED(k, c)                                                      \
  do {                                                                                   \
    const ::kyt::test::ValidationReport kyt_fill_ = ::kyt::test::CheckComplexFilling(k, c); \
    EXPECT_TRUE(kyt_fill_.ok()) << "complex " << (c) << ": " << kyt_fill_.Text();        \
  } while (0)
