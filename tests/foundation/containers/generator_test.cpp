// The generator protocol: create, resume once, read and resume until done, destroy at
// any point; values are copies; an escaping exception finishes the generator.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/generator.hpp"

namespace kyt::kernel {
namespace {

// Counts live instances, constructions and assignments.
struct Tracked {
  static inline int live = 0;
  static inline int constructed = 0;
  static inline int assigned = 0;
  std::vector<int> data;

  explicit Tracked(std::vector<int> d) : data(std::move(d)) { ++live, ++constructed; }
  Tracked(const Tracked& o) : data(o.data) { ++live, ++constructed; }
  Tracked(Tracked&& o) noexcept : data(std::move(o.data)) { ++live, ++constructed; }
  Tracked& operator=(const Tracked& o) {
    data = o.data;
    ++assigned;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    data = std::move(o.data);
    ++assigned;
    return *this;
  }
  ~Tracked() { --live; }
  static void Reset() { live = constructed = assigned = 0; }
};

// Yields the first n ints of `key`, counting each step of the body in `steps`; throws
// after value `throwAfter` (1-based) when it is positive. The key and a local table are
// part of the body's state.
Generator<int> Walk(Tracked key, int n, int* steps, int throwAfter = 0) {
  Tracked local({100, 200});
  for (int i = 0; i < n; ++i) {
    ++*steps;
    co_yield key.data[static_cast<std::size_t>(i)] + local.data[0];
    if (i + 1 == throwAfter) throw std::runtime_error("walk failed");
  }
  ++*steps;
}

// Yields copies of a record it holds, changing the record after each value.
Generator<Tracked> Records(std::vector<int>* source) {
  for (std::size_t i = 0; i < source->size(); ++i) {
    const Tracked record({(*source)[i]});
    co_yield record;
    (*source)[i] = -1;  // the consumer's copy must not see this
  }
}

TEST(Generator, EmptyGeneratorCountsAsFinished) {
  Generator<int> g;
  EXPECT_FALSE(static_cast<bool>(g));
  EXPECT_TRUE(g.done());
  Generator<int> moved(std::move(g));
  EXPECT_TRUE(moved.done());
}

TEST(Generator, WalkWithoutValuesEndsAtTheFirstResume) {
  Tracked::Reset();
  int steps = 0;
  Generator<int> g = Walk(Tracked({}), 0, &steps);
  EXPECT_TRUE(static_cast<bool>(g));
  EXPECT_FALSE(g.done());
  EXPECT_EQ(steps, 0);
  g.resume();
  EXPECT_TRUE(g.done());
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(static_cast<bool>(g));  // a finished generator still holds its body
}

TEST(Generator, YieldsValuesLazilyInOrder) {
  Tracked::Reset();
  int steps = 0;
  Tracked key({1, 2, 3});
  Generator<int> g = Walk(std::move(key), 3, &steps);
  EXPECT_TRUE(key.data.empty());  // the key was moved into the generator
  EXPECT_EQ(steps, 0);            // creation runs none of the body
  std::vector<int> seen;
  g.resume();
  while (!g.done()) {
    EXPECT_EQ(steps, static_cast<int>(seen.size()) + 1);  // one step per resume
    seen.push_back(g.value());
    g.resume();
  }
  EXPECT_EQ(seen, (std::vector<int>{101, 102, 103}));
  EXPECT_EQ(steps, 4);
  // Moving a generator hands its body over.
  int more = 0;
  Generator<int> a = Walk(Tracked({5}), 1, &more);
  Generator<int> b = std::move(a);
  EXPECT_TRUE(a.done());
  b.resume();
  EXPECT_EQ(b.value(), 105);
  a = std::move(b);
  EXPECT_EQ(a.value(), 105);
}

TEST(Generator, ValuesAreCopiesConstructedOnceThenAssigned) {
  Tracked::Reset();
  std::vector<int> source{7, 8, 9};
  std::vector<Tracked> kept;
  {
    Generator<Tracked> g = Records(&source);
    g.resume();
    while (!g.done()) {
      kept.push_back(g.value());
      g.resume();
    }
  }
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].data, (std::vector<int>{7}));
  EXPECT_EQ(kept[2].data, (std::vector<int>{9}));
  EXPECT_EQ(source, (std::vector<int>{-1, -1, -1}));
  // Three records made by the body, the first value constructed from one, the next two
  // assigned over it, and the consumer's copies (plus the vector's growth).
  EXPECT_EQ(Tracked::assigned, 2);
  EXPECT_EQ(Tracked::live, 3);
}

TEST(Generator, EscapingExceptionFinishesTheGenerator) {
  Tracked::Reset();
  int steps = 0;
  {
    Generator<int> g = Walk(Tracked({1, 2, 3}), 3, &steps, 2);
    g.resume();
    EXPECT_EQ(g.value(), 101);
    g.resume();
    EXPECT_EQ(g.value(), 102);
    EXPECT_THROW(g.resume(), std::runtime_error);
    EXPECT_TRUE(g.done());
    EXPECT_EQ(steps, 2);
    // The body's locals went with the unwinding; the frame keeps only its arguments.
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Generator, DestructionBeforeOrDuringTheWalkReleasesItsState) {
  struct Case {
    int resumes;
  };
  for (const Case c : {Case{0}, Case{1}, Case{2}}) {
    SCOPED_TRACE(c.resumes);
    Tracked::Reset();
    int steps = 0;
    {
      Generator<int> g = Walk(Tracked({1, 2, 3}), 3, &steps);
      for (int i = 0; i < c.resumes; ++i) g.resume();
      EXPECT_FALSE(g.done());
      EXPECT_EQ(Tracked::live, c.resumes == 0 ? 1 : 2);  // the key, then the local table
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(steps, c.resumes);  // the rest of the body never ran
  }
}

}  // namespace
}  // namespace kyt::kernel
