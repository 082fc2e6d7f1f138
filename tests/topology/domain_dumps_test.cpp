// The diagnostic lines of the domains: the dump of every record with its parts, and the
// status block of one domain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/kernel/topo_model.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

// The original id is the record count plus one, so successive calls get distinct ids: with three
// records present the next one is made with original id 4. No wrap, keep or artificial flag is
// set, which is why the status test expects only the non inserted and explicit lines for such a
// record.
int Plain(Kernel& k) {
  const int original = static_cast<int>(k.topology.topoDomains.size()) + 1;
  return TopoModel::NewTopoDomain(k, &original, nullptr, false, false, false);
}

TEST(DomainDumps, OnlyTheInfiniteDomainIsOneLineWithoutParts) {
  testing::CapturedKernel k;
  TopoModel::CreateBoxTopology(*k);
  // Creating the records may log lines of its own; clearing here leaves only the dump in the
  // capture.
  k.capture.Clear();
  TopoModel::DumpDomains(*k);
  EXPECT_EQ(k.capture.Texts(), (std::vector<std::string>{"  topo domain 1 (isrt=0, orig=0, impl=1, art=0, inf=1, toWrp=0, "
                                                "Wrpd=0, toKp=1, tag=0, #prts=0)"}));
}

TEST(DomainDumps, AParentRecordListsItsPartsAfterItsLine) {
  testing::CapturedKernel k;
  // Five plain records take ids 1 to 5, so the parent becomes record 6. The dump then has six
  // record lines and one part line, seven in all, with the parent's line at index 5 and its part
  // at index 6.
  for (int i = 0; i < 5; ++i) Plain(*k);
  const int parent = TopoModel::NewParentDomain(*k, 5);
  k.capture.Clear();
  TopoModel::DumpDomains(*k);
  const std::vector<std::string> lines = k.capture.Texts();
  // This must stop the test on a mismatch, because the lines at indices 5 and 6 are read next.
  ASSERT_EQ(lines.size(), 7u);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // line begins with this text.
  EXPECT_EQ(lines[5].rfind("  topo domain " + std::to_string(parent) + " (", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find("#prts=1)"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "  parent 1 -> 5");
}

struct StatusCase {
  const char* name;
  std::vector<std::string> block;  // after " - Domain <d> is:"
};

TEST(DomainDumps, StatusBlockTellsTheFlagsThatHoldInOrder) {
  testing::CapturedKernel k;
  TopoModel::CreateBoxTopology(*k);
  const int infinite = k->topology.infiniteDomain;
  const int original = 7;
  const int implicitArtificial = TopoModel::NewImplicitTopoDomain(*k, &original, false, false, true);
  const int plain = Plain(*k);
  const int everything = TopoModel::NewTopoDomain(*k, &original, nullptr, true, true, true);
  // Ids count from 1, hence the minus one. The reference is last used before the next record is
  // added, so it does not matter whether the container moves its records as it grows.
  TopoRecord& e = k->topology.topoDomains[everything - 1];
  e.flags[kDomainWrapped] = 1;
  e.flags[kDomainGapFill] = 1;
  e.inserted = true;
  const int gapFill = Plain(*k);
  k->topology.topoDomains[gapFill - 1].flags[kDomainGapFill] = 1;
  // The gap-fill line reads the record's own flag: a parent of a gap-fill domain has none.
  const int parentOfGapFill = TopoModel::NewParentDomain(*k, gapFill);

  // The expected blocks also fix when a line is left out: the infinite domain gets a single line,
  // and the implicit or explicit line follows only a domain that is not inserted, so the inserted
  // one ends without it.
  const struct {
    int d;
    StatusCase c;
  } cases[] = {
      {infinite, {"infinite", {"     infinite"}}},
      {implicitArtificial, {"implicit artificial", {"     artificial", "     non inserted", "     and implicit"}}},
      {plain, {"plain", {"     non inserted", "     and explicit"}}},
      {everything,
       {"every flag",
        {"     artificial", "     to_wrap", "     wrapped", "     to_keep", "     gap-fill", "     inserted"}}},
      {gapFill, {"gap-fill", {"     gap-fill", "     non inserted", "     and explicit"}}},
      {parentOfGapFill, {"parent of gap-fill", {"     non inserted", "     and explicit"}}},
  };
  for (const auto& [d, c] : cases) {
    SCOPED_TRACE(c.name);
    k.capture.Clear();
    TopoModel::LogDomainStatus(*k, d);
    std::vector<std::string> expected = {" - Domain " + std::to_string(d) + " is:"};
    expected.insert(expected.end(), c.block.begin(), c.block.end());
    EXPECT_EQ(k.capture.Texts(), expected);
  }
}

// One record exists and id 9 is asked for: the head still names the requested id, and no flag
// lines follow.
TEST(DomainDumps, StatusOfAnIdNamingNoRecordIsItsHeadOnly) {
  testing::CapturedKernel k;
  Plain(*k);
  k.capture.Clear();
  TopoModel::LogDomainStatus(*k, 9);
  EXPECT_EQ(k.capture.Texts(), (std::vector<std::string>{" - Domain 9 is:"}));
}

}  // namespace
}  // namespace kyt::kernel
