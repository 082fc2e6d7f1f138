// A constraint call whose recorder runs out of memory: every allocation of the guarded
// part, made to fail in turn, ends the call with QOR_E_OUTOFMEMORY and the memory message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYT.h"
#include "host/mesh/message.h"
#include "host/geometry/builders.h"
#include "host/system/collections.h"
#include "host/tarnvelt/failing_allocation.hpp"

namespace kyt::test {
namespace {

namespace alloc = kyt::test::tarnvelt;

// The user pointer is the vector given to SetMessageCallback. The text is copied into a string, so
// it does not depend on the message afterwards.
QORMshStatus Keep(const QORMshMessage* message, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(message->GetDescription());
  return QOR_S_OK;
}

TEST(ConstraintMemoryTest, EachFailingAllocationOfTheRecorderGivesTheMemoryStatus) {
  auto mesher = std::make_unique<QORIMshKYT<0>>();
  std::vector<std::string> host;
  mesher->SetMessageCallback(&Keep, &host);
  ASSERT_EQ(mesher->Init(), QOR_S_OK);
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  QORIMshKYTCore<0>::helper helper(*mesher);
  ASSERT_EQ(helper.ImportBody(*box), 1u);
  short orientation = 0;
  auto* volume = static_cast<QORVolume*>(box->GetAllDomains().at(0)->GetCell(1, orientation));
  QORListPtrQORFace faces;
  // Parallel lists: the side at a position belongs to the face at the same position, so both grow
  // together.
  QORRawCollint sides;
  for (const QOROrientedCell& c : volume->GetBoundingCells()) {
    faces.Append(static_cast<QORFace*>(c.cell));
    sides.Append(1);
  }
  host.clear();

  int failures = 0;
  // Each round makes a later allocation fail, until a round passes without a failure. That round
  // is the successful call, so a call making k allocations takes k + 1 rounds.
  for (long n = 0;; ++n) {
    alloc::FailAllocation(n);
    const QORMshStatus status = mesher->AddBoundaryLayerUniformConstraint(faces, sides, 0.1, 3, false);
    // Failing is switched off before the checks, which allocate strings of their own.
    const bool failed = alloc::StopFailing();
    if (!failed) {
      EXPECT_EQ(status, QOR_S_OK);
      break;
    }
    ++failures;
    EXPECT_EQ(status, QOR_E_OUTOFMEMORY) << "allocation " << n;
    EXPECT_EQ(host, (std::vector<std::string>{"pid - 1 : Not enough memory to add constraint"}))
        << "allocation " << n;
    host.clear();
    // Bounds the loop should every round report a failure.
    ASSERT_LT(n, 10000);
  }
  // Without this, a run in which no allocation was ever made to fail would pass.
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(host.empty());
}

}  // namespace
}  // namespace kyt::test
