// The logarithms of vertex sizes the regular fill keeps for its length tests.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/metric/metric_lengths.hpp"
#include "volume/filling/regular_size_logs.hpp"

namespace kyt::volume {
namespace {

using kernel::IsoSize;

// A kept log is lent only for its vertex and the size it was taken of; a size changed
// since, another vertex, an id never kept or not a vertex get none.
TEST(RegularVertexSizeLogs, AKeptLogServesOnlyItsVertexAndTheSizeItWasTakenOf) {
  Regular::VertexSizeLogs logs;
  IsoSize taken(0.3);
  const double ln = taken.Log();
  logs.Keep(2, taken);
  logs.Keep(3, IsoSize(0.3));  // no log taken: nothing kept
  logs.Keep(0, taken);         // not a vertex id
  IsoSize lent = logs.Of(2, 0.3);
  ASSERT_TRUE(lent.HasLog());
  EXPECT_EQ(lent.Log(), ln);
  EXPECT_EQ(lent.Log(), std::log(0.3));
  EXPECT_FALSE(logs.Of(2, 0.31).HasLog()) << "another size";
  EXPECT_FALSE(logs.Of(3, 0.3).HasLog());
  EXPECT_FALSE(logs.Of(0, 0.3).HasLog());
  EXPECT_FALSE(logs.Of(-1, 0.3).HasLog());
  EXPECT_FALSE(logs.Of(1000, 0.3).HasLog()) << "past the kept ids";
  IsoSize other(0.31);
  other.Log();
  logs.Keep(2, other);
  EXPECT_FALSE(logs.Of(2, 0.3).HasLog()) << "replaced by the new size's";
  EXPECT_EQ(logs.Of(2, 0.31).Log(), std::log(0.31));
  // A vertex far past the others grows the table; those kept stay.
  IsoSize far(0.7);
  far.Log();
  logs.Keep(5000, far);
  EXPECT_EQ(logs.Of(5000, 0.7).Log(), std::log(0.7));
  EXPECT_EQ(logs.Of(2, 0.31).Log(), std::log(0.31));
  EXPECT_FALSE(logs.Of(4999, 0.7).HasLog());
}

}  // namespace
}  // namespace kyt::volume
