// The host's message record and callback types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/mesh/callbacks.h"
#include "host/mesh/message.h"

namespace {

std::vector<std::int32_t> Ints(const QORMshMessage& m) {
  std::int32_t count = -1;
  const std::int32_t* values = nullptr;
  m.GetAttachedData(count, values);
  return count == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>(values, values + count);
}

std::vector<double> Doubles(const QORMshMessage& m) {
  std::int32_t count = -1;
  const double* values = nullptr;
  m.GetAttachedData(count, values);
  return count == 0 ? std::vector<double>{} : std::vector<double>(values, values + count);
}

TEST(QORMshMessage, FreshRecordHoldsNothing) {
  const QORMshMessage m;
  EXPECT_EQ(m.GetCode(), 0);
  EXPECT_EQ(m.GetSeverity(), QORMshMessage::kSeverityLog);
  EXPECT_EQ(m.GetOrigin(), 0);
  EXPECT_EQ(m.GetDescription(), "");
  std::int32_t count = -1;
  const std::int32_t* ints = reinterpret_cast<const std::int32_t*>(&m);
  m.GetAttachedData(count, ints);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ints, nullptr);
  const double* doubles = reinterpret_cast<const double*>(&m);
  m.GetAttachedData(count, doubles);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(doubles, nullptr);
}

TEST(QORMshMessage, FieldsAndAttachedArraysRoundTripAsCopies) {
  QORMshMessage m;
  m.SetOrigin(2);
  m.SetCode(7490);
  m.SetSeverity(5);  // stored as given; clamping is the sender's business
  m.SetDescription("pid - 1 : Cannot build a conformal mesh");
  std::vector<std::int32_t> ints = {4, -1, 2147483647};
  std::vector<double> doubles = {0.1, -1e300};
  ASSERT_EQ(m.SetAttachedData(static_cast<std::int32_t>(ints.size()), ints.data()), QOR_S_OK);
  ASSERT_EQ(m.SetAttachedData(static_cast<std::int32_t>(doubles.size()), doubles.data()), QOR_S_OK);
  ints[0] = 99;  // the record keeps its own copy
  doubles[0] = 99.0;

  EXPECT_EQ(m.GetOrigin(), 2);
  EXPECT_EQ(m.GetCode(), 7490);
  EXPECT_EQ(m.GetSeverity(), 5);
  EXPECT_EQ(m.GetDescription(), "pid - 1 : Cannot build a conformal mesh");
  EXPECT_EQ(Ints(m), (std::vector<std::int32_t>{4, -1, 2147483647}));
  EXPECT_EQ(Doubles(m), (std::vector<double>{0.1, -1e300}));
  std::int32_t first = 0, second = 0;
  m.GetIdentification(first, second);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 7490);

  // Copies are deep; a moved-from record can be reused.
  QORMshMessage copy = m;
  m.SetDescription(std::string("changed"));
  const std::int32_t one = 1;
  ASSERT_EQ(m.SetAttachedData(1, &one), QOR_S_OK);
  EXPECT_EQ(copy.GetDescription(), "pid - 1 : Cannot build a conformal mesh");
  EXPECT_EQ(Ints(copy), (std::vector<std::int32_t>{4, -1, 2147483647}));
  QORMshMessage moved = std::move(copy);
  EXPECT_EQ(Doubles(moved), (std::vector<double>{0.1, -1e300}));
  copy = m;
  EXPECT_EQ(copy.GetDescription(), "changed");
  EXPECT_EQ(Ints(copy), (std::vector<std::int32_t>{1}));
}

TEST(QORMshMessage, AttachingRejectsBadArraysAndCountZeroDetaches) {
  QORMshMessage m;
  const std::int32_t ints[] = {1, 2};
  const double doubles[] = {3.0};
  ASSERT_EQ(m.SetAttachedData(2, ints), QOR_S_OK);
  ASSERT_EQ(m.SetAttachedData(1, doubles), QOR_S_OK);

  EXPECT_EQ(m.SetAttachedData(-1, ints), QOR_E_FAIL);
  EXPECT_EQ(m.SetAttachedData(3, static_cast<const std::int32_t*>(nullptr)), QOR_E_FAIL);
  EXPECT_EQ(m.SetAttachedData(-1, doubles), QOR_E_FAIL);
  EXPECT_EQ(m.SetAttachedData(1, static_cast<const double*>(nullptr)), QOR_E_FAIL);
  EXPECT_EQ(Ints(m), (std::vector<std::int32_t>{1, 2})) << "a refused call changes nothing";
  EXPECT_EQ(Doubles(m), (std::vector<double>{3.0}));

  EXPECT_EQ(m.SetAttachedData(0, static_cast<const std::int32_t*>(nullptr)), QOR_S_OK);
  EXPECT_TRUE(Ints(m).empty());
  EXPECT_EQ(Doubles(m), (std::vector<double>{3.0})) << "the two arrays are independent";

  m.SetDescription("x");
  m.SetDescription(static_cast<const char*>(nullptr));
  EXPECT_EQ(m.GetDescription(), "");
}

// Statuses cross the callback boundary as 32-bit values: a host returning the failure
// pattern must be seen as exactly that pattern by the mesher.
TEST(QORMshMessage, CallbacksCarryThirtyTwoBitStatuses) {
  static_assert(sizeof(QORMshStatus) == 4);
  EXPECT_EQ(static_cast<std::uint32_t>(QOR_E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<std::uint32_t>(QOR_E_OUTOFMEMORY), 0x8007000Eu);

  struct Seen {
    std::string description;
    int calls = 0;
  } seen;
  QORMshMessageCallback onMessage = [](const QORMshMessage* message, void* user) -> QORMshStatus {
    auto* s = static_cast<Seen*>(user);
    s->description = message->GetDescription();
    ++s->calls;
    return QOR_E_FAIL;
  };
  QORMshMessage m;
  m.SetDescription("hello");
  const QORMshStatus returned = onMessage(&m, &seen);
  EXPECT_EQ(static_cast<std::uint32_t>(returned), 0x80004005u);
  EXPECT_EQ(seen.description, "hello");

  QORMshInterruptCallback onInterrupt = [](std::int32_t& status, void* user) -> QORMshStatus {
    status = *static_cast<const std::int32_t*>(user);
    return QOR_S_OK;
  };
  const std::int32_t answer = 2;
  std::int32_t status = 0;
  EXPECT_EQ(onInterrupt(status, const_cast<std::int32_t*>(&answer)), QOR_S_OK);
  EXPECT_EQ(status, 2);
}

}  // namespace
