#pragma once
// The shared validator of kernel-mesh invariants. Every mesh test runs it after the
// operations under test; each check appends a readable line per violation.
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::test {

struct ValidationReport {
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
  std::string Text() const;
};

// Counts, deleted counts and capacities agree with the slots, and every array that
// exists is allocated for the whole capacity (plain: capacity x width, by id: capacity+1).
void CheckStorage(const kernel::Kernel& k, ValidationReport& report);

// Each derived structure that exists equals a recount from the entities: every live edge
// and triangle found through its hash and no deleted one chained; edge -> triangle and
// vertex -> edge lists (with a sound entry pool); incident counts; vertex links naming a
// live tetra holding the vertex (0 only when none does); neighbours linking the two
// holders of each face (0 on the hull); the face triangle cache (connectivity_checks.cpp).
void CheckConnectivity(const kernel::Kernel& k, ValidationReport& report);

// Complex tables: counts and attached lists within bounds, and every back-link agreeing
// both ways (a tetra or triangle naming complex c is in c's list, and every entity c
// lists names c) (complex_checks.cpp).
void CheckComplexes(const kernel::Kernel& k, ValidationReport& report);

// Measure caches of live tetrahedra: a cached quality is -2.0 or in [-1, 1]; a cached
// volume is -1e36 or, with a volume function installed, what it gives now
// (measure_cache_checks.cpp).
void CheckMeasureCaches(const kernel::Kernel& k, ValidationReport& report);

// Size records of an anisotropic kernel: eigen-form sizes increasing, and the two forms
// agreeing where both are marked valid (size_record_checks.cpp).
void CheckSizeRecords(const kernel::Kernel& k, ValidationReport& report);

// Every live tetrahedron has a positive oriented volume (six times its signed volume).
void CheckOrientation(const kernel::Kernel& k, ValidationReport& report);

// Every interior face is locally Delaunay, decided exactly: the vertex across it is not
// strictly inside the circumsphere of the tetrahedron on this side (cospherical passes).
// Not part of ValidateMesh: only a mesh built by the plain Delaunay criterion has it
// (delaunay_checks.cpp).
void CheckDelaunayFaces(const kernel::Kernel& k, ValidationReport& report);

// Every side of a live triangle is a side of exactly two live triangles (sides compared
// as vertex pairs): the surface is a closed manifold. Not part of ValidateMesh: open
// surfaces and the lines where several domains meet have other counts by design
// (surface_checks.cpp).
void CheckClosedSurfaceManifold(const kernel::Kernel& k, ValidationReport& report);

// Every check registered so far, in order.
ValidationReport ValidateMesh(const kernel::Kernel& k);

}  // namespace kyt::test

// gtest helpers: EXPECT_MESH_VALID(kernel) prints every violation; EXPECT_MESH_DELAUNAY
// the faces that are not Delaunay; EXPECT_SURFACE_MANIFOLD the surface sides not shared
// by two triangles.
#define EXPECT_MESH_VALID(k)                                   \
  do {                                                         \
    const ::kyt::test::ValidationReport kyt_report_ = ::kyt::test::ValidateMesh(k); \
    EXPECT_TRUE(kyt_report_.ok()) << kyt_report_.Text();       \
  } while (0)

#define EXPECT_SURFACE_MANIFOLD(k)                            \
  do {                                                       \
    ::kyt::test::ValidationReport kyt_report_;               \
    ::kyt::test::CheckClosedSurfaceManifold(k, kyt_report_); \
    EXPECT_TRUE(kyt_report_.ok()) << kyt_report_.Text();     \
  } while (0)

#define EXPECT_MESH_DELAUNAY(k)                              \
  do {                                                       \
    ::kyt::test::ValidationReport kyt_report_;               \
    ::kyt::test::CheckDelaunayFaces(k, kyt_report_);         \
    EXPECT_TRUE(kyt_report_.ok()) << kyt_report_.Text();     \
  } while (0)
