// The connected components of the wrapped region on the wrap grid with hand-set classes:
// which become domains of their own (from a lid, gap-fills), what the run's domain keeps,
// the version rules of the gap-fill decision and the older engine's twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/domain_components.hpp"

namespace kyt::test {
namespace {

// Places two separate closed boxes on a small wrap grid, sets the tetrahedron classes by hand,
// runs ClassifyDomainComponents and checks which domain records appear and which domain the inner
// triangle sides carry afterwards. NewTwoBoxes builds that model, and each test then changes
// classes, lid faces or the version before the call. InsideDomains and DomainCount read the
// outcome back from the kernel. The last test feeds the same classes to the VSWWrap variant, which
// follows other rules. Tests that check message texts switch on debug output with the fixture's
// folder and attach a MessageCapture before the call.
class WrapDomainComponents : public PerTestFolder {
 protected:
  WrapDomainComponents() : PerTestFolder("wrap_components") {}
};

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::TopoModel;
namespace NewWrap = kernel::NewWrap;
namespace TC = kernel::WrapTetraClass;

// NewWrapRun receives this id before the setup callback has added the record, so the value must
// equal what the first AddWrapDomain returns; NewTwoBoxes checks that.
constexpr int kDomain = 2;  // the run's domain (the first record after the box's)
// The boxes are one cell each, x from 1 to 2 and from 3 to 4, with the empty cell from 2 to 3
// between them. They share no vertex, so their insides are two separate components.
const Box kLeft = {1, 1, 1, 2, 2, 2};
const Box kRight = {3, 1, 1, 4, 2, 2};

// Domain ids run on from the count, so the tests take the count before a call and expect the first
// new record at that count + 1.
int DomainCount(const Kernel& k) { return static_cast<int>(k.topology.topoDomains.size()); }
int Side(const Kernel& k, int f, int side) { return kernel::TriangleSideDomain(k.mesh, f, side); }

// The domain on the side of each triangle of `box` that faces its inside.
std::vector<int> InsideDomains(Kernel& k, const Box& box) {
  std::vector<int> out;
  for (const int f : TrianglesInside(k, box)) {
    const auto [first, second] = TetrasOfTriangle(k, f);
    // The first tetrahedron of a triangle lies on side 0 and the second on side 1. If the first is
    // inside the box, side 0 faces inward; otherwise side 1 does.
    out.push_back(Side(k, f, TetraInside(k, first, box) ? 0 : 1));
  }
  return out;
}

struct TwoBoxes {
  WrapRun run;
  int artificial = 0;
  int leftFace = 0;
  int rightFace = 0;
};

// A 5 x 3 x 3 grid with two closed boxes of one cell each, the run's domain inside; the
// left box's inner sides of an artificial domain when asked. Outside the boxes every
// tetrahedron is NonDomainDefinitely, inside Domain.
TwoBoxes NewTwoBoxes(NewWrapMode mode, int version, bool artificialLeft = false) {
  TwoBoxes model;
  // The callback fills the ids in model by reference, so they are usable once NewWrapRun has
  // returned.
  model.run = NewWrapRun(5, 3, 3, mode, kDomain, [&](Kernel& k) {
    // This has to be the first domain added: adding the artificial one before it would shift the
    // ids, and kDomain would name the wrong record.
    EXPECT_EQ(AddWrapDomain(k, {}), kDomain);
    model.artificial = AddWrapDomain(k, {.originalId = 7});
    TopoModel::Domain(k, model.artificial)->flags[kernel::kDomainArtificial] = 1;
    model.leftFace = AddWrapTopoFace(k, 1);
    model.rightFace = AddWrapTopoFace(k, 2);
    // Only the inner sides differ with artificialLeft; the outer sides carry domain 0 in both
    // boxes.
    AddClosedBox(k, kLeft, model.leftFace, artificialLeft ? model.artificial : kDomain, 0);
    AddClosedBox(k, kRight, model.rightFace, kDomain, 0);
    k.params.version.Set(version);
  });
  // The background class goes in first, as it covers the whole grid; set after the boxes it would
  // overwrite their Domain class.
  model.run.SetAllClasses(TC::NonDomainDefinitely);
  model.run.SetClassInside(kLeft, TC::Domain);
  model.run.SetClassInside(kRight, TC::Domain);
  return model;
}

// With a single component left, the run's domain keeps it: no record is added and the left box's
// inner sides still carry domain 2. The class-7 box is not relabelled either, unlike the non-lid
// component in the next test, whose sides drop to 0.
TEST_F(WrapDomainComponents, OneComponentMakesNoDomain) {
  TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalExplicit, 6);
  Kernel& k = model.run.k();
  model.run.SetClassInside(kRight, TC::NonDomainDefinitely);
  // The right box is now all class 7: its tetrahedra never start a component.
  const int domains = DomainCount(k);
  ASSERT_EQ(NewWrap::ClassifyDomainComponents(model.run.w()), 0);
  EXPECT_EQ(DomainCount(k), domains);
  EXPECT_EQ(TopoModel::Domain(k, kDomain)->flags[kernel::kDomainWrapped], 1);
  for (const int d : InsideDomains(k, kLeft)) EXPECT_EQ(d, kDomain);
  for (const int d : InsideDomains(k, kRight)) EXPECT_EQ(d, kDomain) << "a class-7 component is never one";
}

TEST_F(WrapDomainComponents, ComponentsFromALidBecomeDomains) {
  // Once one component comes from a lid, the other loses its domain whether its class is Domain or
  // NonDomain, so both classes must give the same result.
  for (const int otherClass : {TC::Domain, TC::NonDomain}) {
    SCOPED_TRACE("the other component of class " + std::to_string(otherClass));
    TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalExplicit, 6, true);
    Kernel& k = model.run.k();
    model.run.SetClassInside(kRight, otherClass);
    // The left box's triangles lie on this topo face, which makes the left component the one that
    // comes from a lid.
    model.run.w().domainFaces = {model.leftFace};
    const int domains = DomainCount(k);
    ASSERT_EQ(NewWrap::ClassifyDomainComponents(model.run.w()), 0);
    EXPECT_MESH_VALID(k);
    ASSERT_EQ(DomainCount(k), domains + 1) << "one new domain, for the component from the lid";
    const int made = domains + 1;
    // The new domain lists the domains it was made from: the run's own and the artificial one on
    // the left box's inner sides. The list is sorted first because its order is not part of the
    // check.
    std::vector<int> parts = TopoModel::Domain(k, made)->parts;
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<int>{kDomain, model.artificial}));
    EXPECT_EQ(TopoModel::Domain(k, made)->flags[kernel::kDomainWrapped], 1);
    EXPECT_EQ(TopoModel::Domain(k, made)->flags[kernel::kDomainGapFill], 0);
    for (const int d : InsideDomains(k, kLeft)) EXPECT_EQ(d, made);
    for (const int d : InsideDomains(k, kRight)) EXPECT_EQ(d, 0) << "the other component loses its domain";
    EXPECT_EQ(TopoModel::Domain(k, kDomain)->flags[kernel::kDomainWrapped], 1);
  }
}

TEST_F(WrapDomainComponents, GapFills) {
  {
    SCOPED_TRACE("version 6, internal mode: an InGap tetrahedron makes a gap-fill");
    TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalImplicit, 6);
    Kernel& k = model.run.k();
    EnableWrapDebug(k, dir_.string());
    MessageCapture messages;
    messages.Attach(k);
    // One InGap tetrahedron among the box's six is enough here, while the other five stay Domain.
    // Under version 5 the share of the gap decides instead, as the next block shows.
    model.run.w().tetraClasses[TetrahedraInside(k, kRight)[2]] = TC::InGap;
    const int domains = DomainCount(k);
    ASSERT_EQ(NewWrap::ClassifyDomainComponents(model.run.w()), 0);
    ASSERT_EQ(DomainCount(k), domains + 1);
    EXPECT_EQ(TopoModel::Domain(k, domains + 1)->flags[kernel::kDomainGapFill], 1);
    for (const int d : InsideDomains(k, kRight)) EXPECT_EQ(d, domains + 1);
    const std::vector<std::string> texts = messages.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), " GAP-FILL"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         " - Creating gap-fill domain with domain-index " + std::to_string(domains + 1)),
              1);
    // The counts must add up: the left box is the 1 fluid component and the right box the 1
    // gap-fill, together the 2 connected components.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         " --> Current domain consists of 2 connected components with 1 fluid components, 0 fluid "
                         "non-domain components and 1 gap-fills"),
              1);
  }
  {
    SCOPED_TRACE("version 5, external mode: the border of the gap share");
    // Of the six tetrahedra of a cell, two InGap: gap volume exactly half the other, gap
    // area (four of the twelve faces) exactly half the other: no gap-fill. Three: one.
    for (const int inGap : {2, 3}) {
      // With two InGap, the gap volume is 2 parts against 4, a ratio of exactly 0.5, which does
      // not pass. With three it is 3 against 3, a ratio of 1, and one domain is added. The border
      // itself therefore counts as no gap-fill.
      TwoBoxes model = NewTwoBoxes(NewWrapMode::External, 5);
      Kernel& k = model.run.k();
      const std::vector<int> left = TetrahedraInside(k, kLeft);
      ASSERT_EQ(left.size(), 6u);
      for (int i = 0; i < inGap; ++i) model.run.w().tetraClasses[left[i]] = TC::InGap;
      const int domains = DomainCount(k);
      ASSERT_EQ(NewWrap::ClassifyDomainComponents(model.run.w()), 0);
      EXPECT_EQ(DomainCount(k), domains + (inGap == 3 ? 1 : 0)) << inGap << " InGap tetrahedra";
      EXPECT_EQ(TopoModel::Domain(k, kDomain)->flags[kernel::kDomainWrapped], 0) << "no wrapped flag outside modes 2, 3";
    }
  }
  {
    SCOPED_TRACE("an unset version throws");
    TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalExplicit, 6);
    // NewTwoBoxes has set the version, so it is cleared only after the model is built. The
    // exception is caught by hand because its text is checked as well as its type.
    model.run.k().params.version = {};
    try {
      NewWrap::ClassifyDomainComponents(model.run.w());
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
    }
  }
}

TEST_F(WrapDomainComponents, ClassSevenJoinsAndNeverStarts) {
  TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalExplicit, 6);
  Kernel& k = model.run.k();
  model.run.SetClassInside(kRight, TC::NonDomainDefinitely);
  const std::vector<int> left = TetrahedraInside(k, kLeft);
  // The left component now holds one class-7 tetrahedron, left[0], next to five of class Domain.
  // The search must pass over it as a start but still collect it when growing from left[1].
  model.run.w().tetraClasses[left[0]] = TC::NonDomainDefinitely;
  EnableWrapDebug(k, dir_.string());
  MessageCapture messages;
  messages.Attach(k);
  ASSERT_EQ(NewWrap::ClassifyDomainComponents(model.run.w()), 0);
  const std::vector<std::string> texts = messages.Texts();
  // Six tetrahedra show that left[0] was joined, and the start at left[1] shows that it did not
  // begin the component. The count of one also shows that the all-class-7 right box is not
  // reported with this text.
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "--- found one inside component with 6 tetras (start tetra " + std::to_string(left[1]) + ")"),
            1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), " FLUID component not from lid"), 1);
}

TEST_F(WrapDomainComponents, OlderEngineMakesEveryDomainComponentADomain) {
  TwoBoxes model = NewTwoBoxes(NewWrapMode::InternalExplicit, 6);
  Kernel& k = model.run.k();
  // The older engine takes its input as a plain set of fields, filled here from the same run and
  // classes as the newer one uses.
  kernel::VSWWrap::WrapRunFields fields{&k, model.run.w().tetraClasses, model.run.w().tetraClassCount,
                                        kernel::OldWrapMode::Internal, kDomain, false, 0};
  const int domains = DomainCount(k);
  ASSERT_EQ(kernel::VSWWrap::ClassifyDomainComponents(fields), 0);
  // No lid face is given, yet both boxes get a record of their own, the left one first. The newer
  // engine gives a component its own domain here only when it comes from a lid or is a gap-fill.
  ASSERT_EQ(DomainCount(k), domains + 2);
  for (const int d : InsideDomains(k, kLeft)) EXPECT_EQ(d, domains + 1);
  for (const int d : InsideDomains(k, kRight)) EXPECT_EQ(d, domains + 2);
  for (const int d : {domains + 1, domains + 2}) {
    EXPECT_EQ(TopoModel::Domain(k, d)->parts, std::vector<int>{kDomain});
    EXPECT_EQ(TopoModel::Domain(k, d)->flags[kernel::kDomainGapFill], 0);
  }
  EXPECT_EQ(TopoModel::Domain(k, kDomain)->flags[kernel::kDomainWrapped], 1);

  // Bad input is answered with -1 rather than an exception: a field set left at its defaults, and
  // a null pointer passed to either engine's CreateGapFillDomain.
  kernel::VSWWrap::WrapRunFields missing;
  EXPECT_EQ(kernel::VSWWrap::ClassifyDomainComponents(missing), -1);
  EXPECT_EQ(kernel::VSWWrap::CreateGapFillDomain(fields, nullptr), -1);
  EXPECT_EQ(NewWrap::CreateGapFillDomain(model.run.w(), nullptr, false), -1);
}

}  // namespace
}  // namespace kyt::test
