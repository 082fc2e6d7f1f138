// The voxel classification of a wrap: tetrahedron classes from the voxel states at their
// fifteen samples, on lattice models with a closed, a holed and a widely holed box; the
// class rule through crafted states; the lengths the session is configured with; the log
// lines; and what a failed run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "platform/vsw_session.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/voxel_classification.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::WrapContext;
namespace WrapTetraClass = kernel::WrapTetraClass;

// The distance from the centroid of tetrahedron t to the centred square of side w in the
// plane z = top, over [x0, x1] x [y0, y1].
double CentroidDistanceToHole(const Kernel& k, int t, double hx0, double hx1, double hy0, double hy1, double top) {
  double c[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double* x = kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[i]);
    for (int a = 0; a < 3; ++a) c[a] += x[a] / 4;
  }
  // Along an axis where the centroid projects into the hole the offset is 0, so straight below the
  // hole only the height counts. For a hole [4, 5]^2 at z = 9, a centroid at (6.5, 4.5, 5) gives
  // dx = 1.5, dy = 0 and a height of 4, hence sqrt(18.25), about 4.27.
  const double dx = std::max({0.0, hx0 - c[0], c[0] - hx1}), dy = std::max({0.0, hy0 - c[1], c[1] - hy1});
  return std::sqrt(dx * dx + dy * dy + (c[2] - top) * (c[2] - top));
}

// The centroid of t lies within one cell of three sides of `box`, inside it.
bool InnerCornerCell(const Kernel& k, int t, const Box& box) {
  if (!TetraInside(k, t, box)) return false;
  double c[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double* x = kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[i]);
    for (int a = 0; a < 3; ++a) c[a] += x[a] / 4;
  }
  // Cells are one unit wide, so a centroid passes on an axis only from the cell next to a side: in
  // [1, 9] one at 1.5 is 0.5 from the side and passes, one at 2.25 is 1.25 away and fails. All
  // three axes together leave one cell per box corner.
  for (int a = 0; a < 3; ++a) {
    if (std::min(c[a] - box[a], box[a + 3] - c[a]) >= 1) return false;
  }
  return true;
}

// The context works on the kernel beside it, so the kernel must outlive it. Members are destroyed
// in reverse order, which drops the context first, and moving a Model moves only the pointers, so
// the link between the two objects holds.
struct Model {
  std::unique_ptr<Kernel> kernel;
  std::unique_ptr<WrapContext> context;
};

// A 10^3 lattice around the box [1, 9]^3 (closed, or with a w x w hole in its upper
// side), a mode-0 context with classes from InitTetraClasses, v = 0.25 and `holeSize`.
Model BoxModel(int hole, double holeSize, int version) {
  Model m;
  m.kernel = NewWrapGrid(10, 10, 10);
  m.kernel->params.version.Set(version);
  m.kernel->mesh.options.numericalResolution = 1e-6;
  const int face = AddWrapTopoFace(*m.kernel, 1);
  const int inside = AddWrapDomain(*m.kernel, {}), outside = AddWrapDomain(*m.kernel, {2});
  if (hole == 0) {
    AddClosedBox(*m.kernel, {1, 1, 1, 9, 9, 9}, face, inside, outside);
  } else {
    AddBoxWithHole(*m.kernel, {1, 1, 1, 9, 9, 9}, hole, face, inside, outside);
  }
  m.context = std::make_unique<WrapContext>(*m.kernel, NewWrapMode::External, 0, false, WrapContext::ProgressFunction{});
  // Callers write into tetraClasses right after this function returns, so the array is set up
  // here. EXPECT is used because the ASSERT macros cannot stand in a function that returns a
  // value.
  EXPECT_EQ(kernel::NewWrap::InitTetraClasses(*m.context), 0);
  m.context->voxelSize = 0.25;
  m.context->holeSize = holeSize;
  return m;
}

TEST(WrapVoxelClassification, ClosedHoledAndOpenBoxes) {
  const Box box = {1, 1, 1, 9, 9, 9};
  // Version 6 can yield the definite classes and version 5 just the plain ones, so the checks
  // below accept either form for a side.
  for (const int version : {5, 6}) {
    SCOPED_TRACE("version " + std::to_string(version));
    {
      SCOPED_TRACE("closed box");
      Model m = BoxModel(0, 2, version);
      const Kernel& k = *m.kernel;
      // Definite classes stay whatever the voxels say.
      const int definiteOutside = 1, definiteInside = static_cast<int>(TetrahedraInside(k, box).front());
      // Both marks contradict what the voxels would say: the tetrahedron outside the closed box is
      // marked as non-domain, the one inside as domain. A run that overwrote either would be
      // noticed below.
      m.context->tetraClasses[definiteOutside] = WrapTetraClass::NonDomainDefinitely;
      m.context->tetraClasses[definiteInside] = WrapTetraClass::DomainDefinitely;
      ASSERT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*m.context), 0);
      int inside = 0, outside = 0;
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        const int c = m.context->TetraClass(t);
        if (t == definiteOutside) {
          EXPECT_EQ(c, WrapTetraClass::NonDomainDefinitely);
        } else if (t == definiteInside) {
          EXPECT_EQ(c, WrapTetraClass::DomainDefinitely);
        } else if (TetraInside(k, t, box)) {
          ++inside;
          EXPECT_TRUE(c == WrapTetraClass::NonDomain || c == WrapTetraClass::NonDomainDefinitely) << t << ": " << c;
        } else {
          ++outside;
          EXPECT_TRUE(c == WrapTetraClass::Domain || c == WrapTetraClass::DomainDefinitely) << t << ": " << c;
        }
      }
      // The box spans 8 cells a side with 6 tetrahedra each, 3072 in all; the preset one inside is
      // taken by an earlier branch, which leaves 3071.
      EXPECT_EQ(inside, 8 * 8 * 8 * 6 - 1);
      EXPECT_GT(outside, 0);
    }
    {
      SCOPED_TRACE("hole of HoleSize / 2");
      const double holeSize = 2, v = 0.25;  // the hole is 1 cell wide: [4, 5]^2 at z = 9
      Model m = BoxModel(1, holeSize, version);
      const Kernel& k = *m.kernel;
      ASSERT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*m.context), 0);
      int checked = 0;
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        // The session gets half of holeSize, a ball of radius 1, which does not fit a hole one
        // unit wide. Tetrahedra within 2 + 0.5 + 1 = 3.5 of the hole are left out, so nothing is
        // claimed about how far the wrap bulges in there.
        if (!TetraInside(k, t, box) || CentroidDistanceToHole(k, t, 4, 5, 4, 5, 9) <= holeSize + 2 * v + 1) continue;
        ++checked;
        const int c = m.context->TetraClass(t);
        EXPECT_TRUE(c == WrapTetraClass::NonDomain || c == WrapTetraClass::NonDomainDefinitely) << t << ": " << c;
      }
      EXPECT_GT(checked, 2000);
    }
    {
      SCOPED_TRACE("hole of 2 HoleSize");
      Model m = BoxModel(4, 2, version);  // [3, 7]^2 at z = 9
      const Kernel& k = *m.kernel;
      ASSERT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*m.context), 0);
      // The wrap comes in and lines every wall; only the eight cells at the box's inner
      // corners lie beyond the reach of a ball of radius h = 1 rolled inside it.
      int corner = 0;
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        // Corner cells are counted but their class is left open. A ball of radius 1 pushed into
        // the corner (1, 1, 1) has its centre at (2, 2, 2), about 1.73 from that corner, so part
        // of the cell stays uncovered. Tetrahedra outside the box go through the check below as
        // well.
        if (InnerCornerCell(k, t, box)) {
          ++corner;
          continue;
        }
        const int c = m.context->TetraClass(t);
        EXPECT_TRUE(c == WrapTetraClass::Domain || c == WrapTetraClass::DomainDefinitely) << t << ": " << c;
      }
      EXPECT_EQ(corner, 8 * 6);
    }
  }
}

TEST(WrapVoxelClassification, ClassRuleOverCraftedStates) {
  const struct {
    // Under version 6 a sample in state 1 makes the tetrahedron Domain, definitely so if the
    // others are 1 or 0. Without a 1, a 2 gives NonDomainDefinitely unless a 3 or 4 is among the
    // samples; what remains is NonDomain. Version 5 only asks whether a 1 occurs.
    int version;
    std::vector<int> states;  // session states, given to the samples in turn
    int expected;
  } rows[] = {
      {6, {1, 3}, WrapTetraClass::Domain},
      {6, {1}, WrapTetraClass::DomainDefinitely},
      {6, {1, 0}, WrapTetraClass::DomainDefinitely},
      {6, {1, 2}, WrapTetraClass::Domain},
      {6, {1, 4}, WrapTetraClass::Domain},
      {6, {2}, WrapTetraClass::NonDomainDefinitely},
      {6, {2, 0}, WrapTetraClass::NonDomainDefinitely},
      {6, {2, 4}, WrapTetraClass::NonDomain},
      {6, {2, 3}, WrapTetraClass::NonDomain},
      {6, {3}, WrapTetraClass::NonDomain},
      {6, {0}, WrapTetraClass::NonDomain},
      {6, {2, 9}, WrapTetraClass::NonDomainDefinitely},  // an undefined state counts as 0
      {5, {1, 3}, WrapTetraClass::Domain},
      {5, {1}, WrapTetraClass::Domain},
      {5, {2}, WrapTetraClass::NonDomain},
      {5, {2, 3, 4}, WrapTetraClass::NonDomain},
      {5, {0}, WrapTetraClass::NonDomain},
  };
  for (const auto& row : rows) {
    for (const auto engine : {kernel::VoxelWrapEngine::Newer, kernel::VoxelWrapEngine::Older}) {
      auto k = NewWrapGrid(1, 1, 1);
      k->params.version.Set(row.version);
      WrapContext context(*k, NewWrapMode::External, 0, false, {});
      ASSERT_EQ(kernel::NewWrap::InitTetraClasses(context), 0);
      int calls = 0;
      kernel::VoxelClassificationSeam seam;
      // The counter runs on across tetrahedra, so one need not start with the row's first state.
      // With {1, 3} the first gets eight 1s and seven 3s, the next seven 1s and eight 3s. No row
      // has more than three states, so 15 samples in a row meet them all.
      seam.pointState = [&](const double*) { return row.states[calls++ % row.states.size()]; };
      const kernel::VoxelWrapSizes sizes{0.5, 0, 0, 0, 0};
      ASSERT_EQ(kernel::ClassifyByVoxelShrinkWrap(*k, sizes, true, context.tetraClasses, context.tetraClassCount,
                                                  engine, &seam),
                0);
      // The count of 90 also pins that samples shared by neighbouring tetrahedra are asked for
      // again and that no tetrahedron stops at an early answer.
      EXPECT_EQ(calls, 15 * 6);
      // The older engine keeps the rule of the versions before 6.
      int expected = row.expected;
      if (engine == kernel::VoxelWrapEngine::Older && row.version >= 6) {
        // Looking at the first state is enough because the rows that contain a 1 start with it; a
        // new row with a later 1 would need another test here.
        expected = row.states[0] == 1 ? WrapTetraClass::Domain : WrapTetraClass::NonDomain;
      }
      for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(context.TetraClass(t), expected)
            << "version " << row.version << ", " << (engine == kernel::VoxelWrapEngine::Newer ? "newer" : "older")
            << ", first state " << row.states[0] << ", tetrahedron " << t;
      }
    }
  }
}

// What the session was configured with, read back from the library's configuration.
struct Configured {
  // The negative starting values differ from the expected lengths, so a run that never reached the
  // inspect hook fails the comparison.
  float v = -1, h = -1, p = -1, m = -1, g = -1;
};

Configured Configure(Kernel& k, const kernel::VoxelWrapSizes& sizes, kernel::VoxelWrapEngine engine) {
  Configured out;
  kernel::VoxelClassificationSeam seam;
  seam.inspect = [&](const kernel::VSWSession& session) {
    const auto* c = session.Configuration();
    out = {c->voxelSize(), c->holeSize(), c->penetrationDepth(), c->minPenetrationDepth(), c->gapSize()};
  };
  EXPECT_EQ(kernel::ClassifyByVoxelShrinkWrap(k, sizes, true, nullptr, 0, engine, &seam), 0);
  return out;
}

TEST(WrapVoxelClassification, LengthsHandedToTheLibrary) {
  auto k = NewWrapGrid(1, 1, 1);
  const double r = 1e-3;
  k->mesh.options.numericalResolution = r;
  for (int a = 0; a < 3; ++a) k->mesh.boxMin[a] = 0, k->mesh.boxMax[a] = 100;  // 0.001 x diagonal = 0.1732
  const double auto_v = 0.1 * std::sqrt(3.0);
  using kernel::VoxelWrapEngine;
  // The hole size is halved, or becomes r if unset; an unset penetration depth takes the resulting
  // h; an unset gap becomes r under version 5. An unset v is the largest of 0.1732, h / 10 and gap
  // / 10, so a gap of 10 gives 1. A given v is kept: 0.5 stays although 7 / 10 is larger. Under
  // version 6 the newer engine sets the gap to 0, while the older one keeps 10.
  const struct {
    const char* what;
    int version;
    VoxelWrapEngine engine;
    kernel::VoxelWrapSizes sizes;
    Configured expected;
  } rows[] = {
      {"all unset", 5, VoxelWrapEngine::Newer, {0, 0, 0, 0, 0}, {float(auto_v), float(r), float(r), 0, float(r)}},
      {"hole size 4", 5, VoxelWrapEngine::Newer, {0, 4, 0, 0, 0}, {0.2f, 2, 2, 0, float(r)}},  // v = h / 10
      {"every length", 5, VoxelWrapEngine::Newer, {0.5, 4, 3, 1, 7}, {0.5, 2, 3, 1, 7}},
      // The gap dominates the automatic voxel size before it is zeroed.
      {"version 6, newer", 6, VoxelWrapEngine::Newer, {0, 0, 0, 0, 10}, {1, float(r), float(r), 0, 0}},
      {"version 6, older", 6, VoxelWrapEngine::Older, {0, 0, 0, 0, 10}, {1, float(r), float(r), 0, 10}},
      {"hole dominates", 6, VoxelWrapEngine::Newer, {0, 40, 0, 0, 0}, {2, 20, 20, 0, 0}},
  };
  for (const auto& row : rows) {
    k->params.version.Set(row.version);
    const Configured c = Configure(*k, row.sizes, row.engine);
    EXPECT_FLOAT_EQ(c.v, row.expected.v) << row.what;
    EXPECT_FLOAT_EQ(c.h, row.expected.h) << row.what;
    EXPECT_FLOAT_EQ(c.p, row.expected.p) << row.what;
    EXPECT_FLOAT_EQ(c.m, row.expected.m) << row.what;
    EXPECT_FLOAT_EQ(c.g, row.expected.g) << row.what;
  }

  // An unset version is reported, not guessed.
  auto unset = NewWrapGrid(1, 1, 1);
  // A fresh kernel is used because the loop above has set a version on k. ADD_FAILURE is needed
  // since a call that returned normally would otherwise go unnoticed.
  try {
    Configure(*unset, {0.5, 0, 0, 0, 0}, VoxelWrapEngine::Newer);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

class WrapVoxelClassificationRun : public PerTestFolder {
 protected:
  WrapVoxelClassificationRun() : PerTestFolder("wrap_voxels") {}
};

TEST_F(WrapVoxelClassificationRun, LogLinesDumpAndNoLiveTetrahedron) {
  auto k = NewWrapGrid(2, 2, 2);
  k->params.version.Set(6);
  k->params.verbose.Set(kernel::kVerboseMaximal);
  k->params.debug.Set(true);
  k->params.debugPrefix.Set((dir_ / "wrap").string());
  k->mesh.options.numericalResolution = 0.5;
  const int face = AddWrapTopoFace(*k, 1);
  AddClosedBox(*k, {0, 0, 0, 1, 1, 1}, face, AddWrapDomain(*k, {}), AddWrapDomain(*k, {2}));
  // A first vertex id of 0 marks a tetrahedron deleted. The session still runs on the box and logs
  // its steps, but no class may be written.
  for (int t = 1; t <= k->mesh.tetraCount; ++t) kernel::TetraVertices(k->mesh, t)[0] = 0;  // all deleted
  WrapContext context(*k, NewWrapMode::External, 0, false, {});
  ASSERT_EQ(kernel::NewWrap::InitTetraClasses(context), 0);
  context.voxelSize = 0.25;
  context.holeSize = 3;
  // Under version 6 this gap of 4 is logged as 0. The hole size 3 is logged halved as 1.5, and the
  // penetration depth, not set here, follows it.
  context.gapSize = 4;
  MessageCapture capture;
  capture.Attach(*k);
  const auto cwd = std::filesystem::current_path();
  ASSERT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(context), 0);

  const std::vector<std::string> expected = {
      " Wrapper : calling VSW with parameters : \n  voxel_size = 0.25\n  hole_size = 1.5\n"
      "  penetration_depth = 1.5\n  minimum_penetration_depth = 0\n  gap_size = 0\n"
      "  relatively to numerical precision of 0.5",
      " VSW succesfull",
      " Using VSW classifcation",
      " Closing VSW session ",
  };
  std::vector<std::string> texts;
  // Cuts up to and including the first separator, which ends the message's prefix. Separators
  // within the text itself, as in the Wrapper line, come later and stay.
  for (const std::string& d : capture.Descriptions()) texts.push_back(d.substr(d.find(" : ") + 3));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(capture.Count(" Cannot dump VSW debug data"), 0);
  // Debug is on and the prefix points into dir_, yet no dump is expected there, in a subfolder or
  // in the working directory.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "VSW_dump.raw"));
  EXPECT_FALSE(std::filesystem::exists(cwd / "VSW_dump.raw"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename(), "VSW_dump.raw");
  }
  for (int t = 0; t <= context.tetraClassCount; ++t) EXPECT_EQ(context.tetraClasses[t], WrapTetraClass::Unclassified);
}

TEST(WrapVoxelClassification, AFailedRunChangesNoClassAndAFailedBufferThrows) {
  Model m = BoxModel(0, 2, 6);
  // A single layer of 8e4 by 8e4 already holds 6.4e9 voxels, against about 2.1e9 for 2^31. This
  // failure is reported as -1, not thrown.
  m.context->voxelSize = 1e-4;  // 8e4 voxels a side: past 2^31
  // Classes 1 to 7 in turn make neighbours differ, so writing one fixed class over the array would
  // show.
  for (int t = 1; t <= m.context->tetraClassCount; ++t) m.context->tetraClasses[t] = 1 + t % 7;
  const std::vector<int> before(m.context->tetraClasses, m.context->tetraClasses + m.context->tetraClassCount + 1);
  EXPECT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*m.context), -1);
  EXPECT_EQ(std::vector<int>(m.context->tetraClasses, m.context->tetraClasses + m.context->tetraClassCount + 1),
            before);

  // With a workable voxel size again, the failure below comes from the allocation and surfaces as
  // std::bad_alloc instead of -1.
  m.context->voxelSize = 0.25;
  {
    kernel::ScopedAllocFailure fail(1);
    EXPECT_THROW(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*m.context), std::bad_alloc);
  }
  EXPECT_EQ(std::vector<int>(m.context->tetraClasses, m.context->tetraClasses + m.context->tetraClassCount + 1),
            before);
}

}  // namespace
}  // namespace kyt::test
