// The older wrap engine on the wrap grid: the plan its driver starts and the progress it
// reports, what a core's result does to the run, the seeding of the internal runs, the
// corrective wrap the boundary recovery runs, the merge rule, and the partial-gap edge
// splitting (its rows with "PreciseWrapGapRefinement" in a re-executed test program).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/exec_self.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "surface/wrapping/cores/core_fixture.hpp"
#include "surface/wrapping/gaps/partial_gap_edges.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"
#include "surface/wrapping/older/vsw_mode_runs.hpp"
#include "surface/wrapping/vsw_corrective_wrap.hpp"
#include "surface/wrapping/vsw_wrap_engine.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::OldWrapMode;
using kernel::VSWWrapComponents;
using kernel::VSWWrapContext;
namespace VSWWrap = kernel::VSWWrap;
namespace TC = kernel::WrapTetraClass;

// PlanLines compares the first three lines as whole texts. The internal one ends in a space
// because the domain index is appended to it, so it is compared as a prefix.
const std::string kStart = "** Starting wrap process **";
const std::string kExternal = "* Starting external wrap *";
const std::string kFinal = " Finalizing wrap process";
const std::string kInternalImplicit = "* Starting internal wrap for implicit domain with index ";

// Clearing both flags leaves the inside domain without a claim to an internal run, so what still
// runs depends on the size options alone.
void Plain(Kernel& k, int d) {
  kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainImplicit] = 0;
  kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainToWrap] = 0;
}
// The to-wrap flag keeps the value the fixture gave it, so the domain can still be wrapped, but by
// the explicit path.
void Explicit(Kernel& k, int d) { kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainImplicit] = 0; }

// Whether the centroid of tetrahedron t lies inside the box [1, 4]^3 of the fixture.
bool InsideBox(const Kernel& k, int t) {
  // The centroid is summed one axis at a time, each of the four vertices weighing 0.25. For corner
  // values 1, 1, 2 and 2 the axis gives 1.5, which is inside.
  const int* tv = kernel::TetraVertices(k.mesh, t);
  for (int a = 0; a < 3; ++a) {
    double c = 0;
    for (int i = 0; i < 4; ++i) c += 0.25 * kernel::VertexPoint(k.mesh, tv[i])[a];
    // Both bounds are strict, and the negated form also turns away a NaN coordinate, which would
    // pass a test written as c <= 1 || c >= 4.
    if (!(c > 1 && c < 4)) return false;
  }
  return true;
}

// Lists from IntList::Create are given back through IntList::Free, not delete. Holding them in a
// unique_ptr also frees them when a failed ASSERT leaves the test early.
struct IntListDeleter {
  void operator()(kernel::IntList* list) const { kernel::IntList::Free(list); }
};
using OwnedList = std::unique_ptr<kernel::IntList, IntListDeleter>;
OwnedList NewList() { return OwnedList(kernel::IntList::Create(16)); }

// What one call of the driver left behind, so that a test can compare the whole sequence of runs,
// progress values and messages after the kernel's capture is gone.
struct Driven {
  std::vector<std::pair<int, int>> runs;  // (mode, domain) of each core run
  std::vector<double> progress;
  std::vector<std::string> lines;
  int result = 0;
};

// The driver on the grid with the given core (null: the real one).
Driven Drive(BoxGrid& grid, const std::function<int(VSWWrapContext&)>& core) {
  Kernel& k = *grid.kernel;
  MessageCapture capture;
  capture.Attach(k);
  Driven out;
  // The callback writes into out by reference, so out is declared before the job.
  VSWWrapComponents job(k, [&](double p) { out.progress.push_back(p); });
  // The run is recorded before the core is called, so a core that fails or throws still shows up
  // in the list of runs.
  VSWWrap::WrapModeSeam seam{[&](VSWWrapContext& w) {
    out.runs.emplace_back(static_cast<int>(w.mode), w.domain);
    return core(w);
  }};
  // The seam is a local that the engine reaches through a pointer, so it has to be taken out again
  // on the normal path and on the throwing one. With an empty core no seam is installed, and the
  // wrapper lambda above, which would call that empty function, is not used.
  VSWWrap::SetWrapModeSeamForTesting(core ? &seam : nullptr);
  try {
    out.result = VSWWrap::RunWrapProcess(job);
  } catch (...) {
    VSWWrap::SetWrapModeSeamForTesting(nullptr);
    out.lines = capture.Texts();
    throw;
  }
  VSWWrap::SetWrapModeSeamForTesting(nullptr);
  out.lines = capture.Texts();
  return out;
}

// Keeps the plan's lines in the order they were reported and drops the other messages, so that a
// comparison also checks the order of the phases.
std::vector<std::string> PlanLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& t : lines) {
    // rfind with position 0 can match at the very start of the text and nowhere else, which makes
    // it a prefix test that ignores the domain index behind it.
    if (t == kStart || t == kExternal || t == kFinal || t.rfind(kInternalImplicit, 0) == 0) out.push_back(t);
  }
  return out;
}

// The idle core classifies nothing and reports success, so what the rows compare is the driver's
// own plan: which runs it starts, in which order, and the progress after them.
TEST(OlderWrapCases, PlanAndProgress) {
  // Leaves the fixture's flags alone. The last row needs this, since its internal run comes from
  // the inside being implicit and to be wrapped.
  const auto keep = [](Kernel&, int) {};
  const auto idle = [](VSWWrapContext&) { return 0; };
  struct Row {
    const char* name;
    double hole;
    bool guarantee;
    std::function<void(Kernel&, int)> domains;
    std::vector<std::pair<int, int>> runs;  // domain 1 stands for the inside
    std::vector<double> progress;
    bool internalLine;
  } rows[] = {
      {"no size, no implicit or to-wrap domain: nothing", 0, false, Plain, {}, {100}, false},
      {"hole size: one external run (mode 1)", 2, false, Plain, {{1, 0}}, {5, 60, 100}, false},
      {"with the maximum-hole closures: modes 0 then 1", 2, true, Plain, {{0, 0}, {1, 0}}, {5, 40, 60, 100}, false},
      {"the implicit to-wrap inside: mode 2", 0, false, keep, {{2, 1}}, {5, 70, 90, 100}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(5, true);
    Kernel& k = *grid.kernel;
    row.domains(k, grid.inside);
    k.mesh.options.holeSize = row.hole;
    // With both gap sizes at zero, the row's hole size is the one size left that can ask for an
    // external run.
    k.mesh.options.externalGapSize = 0;
    k.mesh.options.internalGapSize = 0;
    k.mesh.options.wrapGuaranteeMaxHoleSizeClosures = row.guarantee ? 1 : 0;
    const Driven d = Drive(grid, idle);
    EXPECT_EQ(d.result, 0);
    std::vector<std::pair<int, int>> expected = row.runs;
    // The table is written before the grid exists, so 1 is a placeholder: {2, 1} becomes {2,
    // grid.inside}, while the external runs keep domain 0.
    for (auto& run : expected) {
      if (run.second == 1) run.second = grid.inside;
    }
    EXPECT_EQ(d.runs, expected);
    EXPECT_EQ(d.progress, row.progress);
    std::vector<std::string> lines;
    // Built in the order the driver reports. The external line appears once however many external
    // runs there are: the row with modes 0 and 1 expects start, external and final, three lines
    // for two runs.
    if (!row.runs.empty()) lines = {kStart};
    if (row.hole > 0) lines.push_back(kExternal);
    if (row.internalLine) lines.push_back(kInternalImplicit + std::to_string(grid.inside));
    if (!row.runs.empty()) lines.push_back(kFinal);
    EXPECT_EQ(PlanLines(d.lines), lines);
  }
}

// The real core closes the hole of the box: the external run's triangles, the exact wrap's
// line, no deleted slot after the compressions.
TEST(OlderWrapCases, TheExternalWrapClosesTheHole) {
  BoxGrid grid = NewBoxGrid(5, true);
  Kernel& k = *grid.kernel;
  // Without an internal run to follow, the progress below is the 5, 60, 100 of a single external
  // run, and each phase line can be expected exactly once.
  Plain(k, grid.inside);
  k.mesh.options.holeSize = 2;
  MessageCapture capture;
  capture.Attach(k);
  std::vector<double> progress;
  VSWWrapComponents job(k, [&](double p) { progress.push_back(p); });
  ASSERT_EQ(VSWWrap::RunWrapProcess(job), 0);
  EXPECT_GT(job.createdTriangleTotal, 0);
  EXPECT_EQ(progress, (std::vector<double>{5, 60, 100}));
  const std::vector<std::string> lines = capture.Texts();
  // A count of exactly one fails both when a phase is skipped and when a second core run repeats
  // it.
  for (const char* line : {" Initializing classification", " Classifying using voxel shrink wrap",
                           " Classifying gaps", " Performing exact wrap", " Creating surface entitities"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
  }
  EXPECT_EQ(k.mesh.deletedTriangleCount, 0);
  EXPECT_EQ(k.mesh.deletedTetraCount, 0);
  EXPECT_MESH_VALID(k);
}

TEST(OlderWrapCases, CoreResultsReachTheCaller) {
  // The two codes take different ways out: -5 becomes std::bad_alloc thrown from RunWrapProcess,
  // while -1 becomes a warning and the process still returns 0.
  for (const int code : {-5, -1}) {
    SCOPED_TRACE(code);
    BoxGrid grid = NewBoxGrid(5, true);
    Kernel& k = *grid.kernel;
    Plain(k, grid.inside);
    k.mesh.options.holeSize = 2;
    MessageCapture capture;
    capture.Attach(k);
    std::vector<double> progress;
    VSWWrapComponents job(k, [&](double p) { progress.push_back(p); });
    VSWWrap::WrapModeSeam seam{[code](VSWWrapContext&) { return code; }};
    VSWWrap::SetWrapModeSeamForTesting(&seam);
    if (code == -5) {
      EXPECT_THROW(VSWWrap::RunWrapProcess(job), std::bad_alloc);
      // The 5 is reported before the core runs, so it is the one value expected when the failure
      // cuts the process short.
      EXPECT_EQ(progress, (std::vector<double>{5})) << "no progress after the failure";
    } else {
      EXPECT_EQ(VSWWrap::RunWrapProcess(job), 0);
      bool warned = false;
      // The text alone does not satisfy the check: the message that carries it must also have
      // severity 1 and code 1.
      for (const CapturedMessage& m : capture.Messages()) {
        if (m.description.find("Wrap mode 1 stopped with code -1") != std::string::npos) {
          warned = m.severity == 1 && m.code == 1;
        }
      }
      EXPECT_TRUE(warned);
      ASSERT_FALSE(progress.empty());
      // A core stopped with -1 does not end the process early, so the progress still arrives at
      // 100.
      EXPECT_EQ(progress.back(), 100);
    }
    VSWWrap::SetWrapModeSeamForTesting(nullptr);
  }
}

// A domain whose domain-side tetrahedra an earlier run put in the wrapped region: the sides
// are detached instead of seeding, and the domain has no start tetrahedron left.
TEST(OlderWrapCases, ADomainAlreadyWrappedAroundDetachesItsSides) {
  // The warning column also selects the expected outcome: a null pointer means that the driver
  // throws, a text means that it returns 0 and reports that text once.
  struct Row {
    const char* name;
    bool implicit;
    bool enforce;
    const char* warning;  // null: the run throws
  } rows[] = {
      {"implicit, enforce on: the wrapper exception", true, true, nullptr},
      {"implicit, enforce off: a warning", true, false, "Missing or non suitable input for internal wrap of implicit domain!"},
      {"explicit: a warning", false, true, "Missing or non suitable input for internal wrap of explicit domain!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(5, false);
    Kernel& k = *grid.kernel;
    if (!row.implicit) Explicit(k, grid.inside);
    // The hole size makes the driver start an external run before it turns to the inside domain.
    // The classes written by that run are what the internal seeding then meets.
    k.mesh.options.holeSize = 2;
    k.mesh.options.wrapEnforceCavityExtraction = row.enforce ? 1 : 0;
    // The external run says the whole inside is DomainDefinitely.
    const auto core = [&](VSWWrapContext& w) {
      // For other modes the core would succeed without touching a class. The single recorded run
      // further down shows that the driver does not get as far as calling it for the inside.
      if (w.mode != OldWrapMode::External) return 0;
      w.GrowClasses();
      // The context may still have no class array after GrowClasses. RenewClassArray is given the
      // pointer but not the count field, so classCount is set along with it.
      if (w.classes == nullptr) {
        kernel::RenewClassArray(w.classes, k.mesh.tetraCount);
        w.classCount = k.mesh.tetraCount;
      }
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        // The live test comes first and short-circuits, so InsideBox does not read the vertices of
        // a deleted tetrahedron. Deleted slots get NonDomain, as the outside does.
        w.classes[t] = kernel::IsLiveTetra(k.mesh, t) && InsideBox(k, t) ? TC::DomainDefinitely : TC::NonDomain;
      }
      return 0;
    };
    if (row.warning == nullptr) {
      // Written out instead of using EXPECT_THROW because the exception's text is compared too. An
      // exception of another type is not caught here and fails the test through the framework.
      try {
        Drive(grid, core);
        ADD_FAILURE() << "no exception";
      } catch (const surface::WrapperException& e) {
        EXPECT_STREQ(e.what(),
                     "KYTWrapper-Exception : Missing or non suitable input for internal wrap of implicit domain!");
      }
    } else {
      const Driven d = Drive(grid, core);
      EXPECT_EQ(d.result, 0);
      EXPECT_EQ(d.runs.size(), 1u) << "the internal run is skipped";
      EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), row.warning), 1);
    }
    // Every side of the box that faced the inside is detached.
    for (const int f : grid.triangles) {
      // Both sides are looked at, so the check does not depend on which way a triangle of the box
      // is oriented. It runs after the throwing row as well as after the warning ones.
      for (const int side : {0, 1}) EXPECT_NE(kernel::TriangleSideDomain(k.mesh, f, side), grid.inside) << f;
    }
  }
}

// The corrective wrap of an explicit domain as the boundary recovery runs it: seeded from
// the tetrahedra known inside and outside, classes 2 and 3 exactly inside, no voxels.
TEST(OlderWrapCases, TheCorrectiveWrapClassifiesTheExplicitDomain) {
  BoxGrid grid = NewBoxGrid(5, false);
  Kernel& k = *grid.kernel;
  Explicit(k, grid.inside);
  OwnedList inside = NewList(), outside = NewList();
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    kernel::IntList::Append(InsideBox(k, t) ? inside.get() : outside.get(), t);
    // The loop goes on until both lists hold at least three tetrahedra. The list that fills first
    // keeps growing meanwhile, so the two need not be equally long.
    if (inside->count > 2 && outside->count > 2) break;
  }
  MessageCapture capture;
  capture.Attach(k);
  // The 3 gives the corrective mode, which creates no surface entities. The end of the test passes
  // the same lists with 2 and expects the constructor to refuse them.
  VSWWrapContext wrap(k, 3, inside.get(), outside.get());
  EXPECT_EQ(wrap.mode, OldWrapMode::Corrective);
  EXPECT_EQ(wrap.createSurfaceEntities, 0);
  // Taken before the wrap, so that the comparison at the end shows whether the run added triangles
  // to the mesh.
  const int triangles = k.mesh.triangleCount;
  ASSERT_EQ(VSWWrap::CorrectiveWrapExplicitDomain(wrap), 0);
  int interior = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    const bool in = VSWWrap::IsInteriorMode(wrap, wrap.ClassOf(t));
    // Comparing the two truth values catches errors in both directions: an outside tetrahedron
    // classed as interior and an inside one that was missed.
    EXPECT_EQ(in, InsideBox(k, t)) << t << " class " << wrap.ClassOf(t);
    interior += in ? 1 : 0;
  }
  // Guards against an empty success: if no centroid lay in the box, the loop above would agree
  // everywhere without an interior tetrahedron.
  EXPECT_GT(interior, 0);
  const std::vector<std::string> lines = capture.Texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "* Starting corrective wrap of explicit domain *"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Classifying using voxel shrink wrap"), 0);
  EXPECT_EQ(k.mesh.triangleCount, triangles) << "no surface entities";
  EXPECT_THROW(VSWWrapContext(k, 2, inside.get(), outside.get()), kernel::KernelException);
}

// A mode-2 run with internal gap 0 collects no gaps and still floods from its start list.
TEST(OlderWrapCases, AnInternalRunWithoutGapFloodsFromItsStart) {
  BoxGrid grid = NewBoxGrid(5, false);
  Kernel& k = *grid.kernel;
  k.mesh.options.internalGapSize = 0;
  k.mesh.options.wrapOptimizationEffort = 0;
  OwnedList start = NewList(), outside = NewList();
  // Stops at the first live tetrahedron inside the box. The start list therefore holds one seed
  // and the outside list stays empty, so the whole inside has to be reached by flooding from that
  // one.
  for (int t = 1; t <= k.mesh.tetraCount && start->count == 0; ++t) {
    if (kernel::IsLiveTetra(k.mesh, t) && InsideBox(k, t)) kernel::IntList::Append(start.get(), t);
  }
  MessageCapture capture;
  capture.Attach(k);
  VSWWrapComponents job(k, {});
  // The job's class array is set up before the run, whose result is read back from the job by
  // JobClass below, not from the run's own context.
  job.InitClasses();
  ASSERT_EQ(VSWWrap::RunWrapMode(job, OldWrapMode::Internal, start.get(), outside.get(), grid.inside), 0);
  const std::vector<std::string> lines = capture.Texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Classifying gaps"), 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    EXPECT_EQ(kernel::IsDomainTetraClass(job.JobClass(t)), InsideBox(k, t)) << t;
  }
}

// The class the job holds before the merge, the class the run found, and the class the job must
// hold afterwards.
struct MergeRow {
  const char* name;
  int job, run, merged;
};

// Drives MergeIntoJob directly, without running a wrap. Tetrahedron 1 carries the case, and both
// its entries are rewritten for each row, so a row does not see the result of the one before.
void ExpectMerges(const std::vector<MergeRow>& rows) {
  BoxGrid grid = NewBoxGrid(5, false);
  Kernel& k = *grid.kernel;
  VSWWrapComponents job(k, {});
  job.InitClasses();
  VSWWrapContext wrap(job, OldWrapMode::External, nullptr, nullptr, 0, false);
  // A context built this way gets its array and count by hand. They must be set together and cover
  // the mesh's tetrahedra, because the merge works on the context's classes.
  kernel::RenewClassArray(wrap.classes, k.mesh.tetraCount);
  wrap.classCount = k.mesh.tetraCount;
  for (const MergeRow& row : rows) {
    SCOPED_TRACE(row.name);
    job.jobClasses[1] = row.job;
    wrap.classes[1] = row.run;
    EXPECT_EQ(VSWWrap::MergeIntoJob(k, job, wrap), 0);
    EXPECT_EQ(job.jobClasses[1], row.merged);
  }
}

// Without the refinement InGap is sticky: a job entry InGap merged with a run's Domain stays
// InGap. With it, the same pair gives Domain, which is why the two tables run under opposite
// guards.
TEST(OlderWrapCases, MergeRule) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "rows for PreciseWrapGapRefinement unset";
  ExpectMerges({{"an Unclassified entry takes the run's class", TC::Unclassified, TC::NonDomain, TC::NonDomain},
                {"a NonDomain entry takes Domain", TC::NonDomain, TC::Domain, TC::Domain},
                {"a Domain entry keeps it", TC::Domain, TC::NonDomain, TC::Domain},
                {"an InGap entry stays InGap", TC::InGap, TC::Domain, TC::InGap},
                {"... under DomainDefinitely too", TC::InGap, TC::DomainDefinitely, TC::InGap}});
}

TEST(OlderWrapCases, PartialGapEdgesNeedTheVariable) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "rows for PreciseWrapGapRefinement unset";
  BoxGrid grid = NewBoxGrid(5, false);
  Kernel& k = *grid.kernel;
  VSWWrapComponents job(k, {});
  job.InitClasses();
  // The counts are taken before the call, so the test shows that it leaves the mesh's size alone
  // as well as returning 0.
  const int vertices = k.mesh.vertexCount, tetrahedra = k.mesh.tetraCount;
  EXPECT_EQ(VSWWrap::SplitPartialGapEdges(job), 0);
  EXPECT_EQ(k.mesh.vertexCount, vertices);
  EXPECT_EQ(k.mesh.tetraCount, tetrahedra);
}

TEST(OlderWrapCases, TheRefinementRowsRunWithTheVariableSet) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "already the child run";
  // The variable is read at load time, so setting it in this process would come too late and a new
  // one is started. The filter limits the child to the refinement tests, and its exit code 0
  // stands for their success.
  EXPECT_EQ(ExecSelf({{"PreciseWrapGapRefinement", ""}, {"GTEST_FILTER", "OlderWrapRefinementOn.*"}}), 0);
}

TEST(OlderWrapRefinementOn, MergeRule) {
  if (!kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "runs with PreciseWrapGapRefinement set";
  ExpectMerges({{"an Unclassified entry takes the run's class", TC::Unclassified, TC::InGap, TC::InGap},
                {"a later Domain replaces InGap", TC::InGap, TC::Domain, TC::Domain},
                {"... and DomainDefinitely", TC::InGap, TC::DomainDefinitely, TC::DomainDefinitely}});
}

// Edges marked with the components' edge mark (the ray phase finds no gap at the
// resolution's distance here): the long ones are split at their midpoint, a short one and a
// deleted one are not.
TEST(OlderWrapRefinementOn, MarkedEdgesAreSplitAtTheirMidpoint) {
  if (!kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "runs with PreciseWrapGapRefinement set";
  struct Row {
    const char* name;
    // An edge is split from twice this size on: 0.1 puts the limit at 0.2 and 0.8 puts it at 1.6.
    // The chosen edge's length has to lie between the two for the rows to differ.
    double minSize;  // the scaled "SurfaceMinSize"
    bool deleted;
    bool split;
  } rows[] = {
      {"a marked edge long enough", 0.1, false, true},
      {"shorter than twice the minimum size", 0.8, false, false},
      {"a deleted edge", 0.1, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(5, false);
    Kernel& k = *grid.kernel;
    kernel::MeshStore& m = k.mesh;
    m.options.surfaceMinSize = row.minSize;
    m.options.internalGapSize = 0;
    m.options.externalGapSize = 0;
    k.params.debug.Set(true);
    k.params.debugDeep.Set(false);
    // Debugging is switched on for this run, so the prefix is pointed at the test's temporary
    // directory.
    k.params.debugPrefix.Set(::testing::TempDir() + "older_split");
    MessageCapture capture;
    capture.Attach(k);
    ASSERT_EQ(kernel::KernelMesh::RequestEdgeMarks(k), 0);  // as the algorithm's preparation does
    VSWWrapComponents job(k, {});
    job.InitClasses();
    // The mark is checked before it is written to an edge. Edge marks have to be requested from
    // the kernel before the job is built, as above.
    ASSERT_GT(job.edgeMark, 0);
    // The box's vertices as the surface step leaves them: surface vertices.
    for (const int f : grid.triangles) {
      for (int i = 0; i < 3; ++i) {
        std::uint8_t& flags = kernel::VertexFlags(m, kernel::TriangleVertices(m, f)[i]);
        // The low three bits hold the vertex kind and are cleared before the new kind is set, or
        // the old and new kinds would mix. The other bits stay: 0x15 keeps 0x10. Vertices shared
        // by several triangles are visited more than once, which changes nothing.
        flags = static_cast<std::uint8_t>((flags & ~0x07) | kernel::kKindSurface);
      }
    }
    // An edge of the box's bottom between two surface vertices.
    const int* tv = kernel::TriangleVertices(m, grid.triangles[0]);
    // The two numbers are copied out because tv points into the mesh's storage, which the split
    // adds to.
    const int p = tv[0], q = tv[1];
    const int e = kernel::KernelMesh::FindEdgeOfSurfaceVertices(k, p, q);
    ASSERT_GT(e, 0);
    kernel::EdgeMark(m, e) = job.edgeMark;
    if (row.deleted) kernel::EdgeFlags(m, e) |= kernel::kEdgeDeleted;
    double mid[3];
    // Computed from the end points before the split and compared exactly afterwards, without a
    // tolerance, so the new vertex must be the plain average of the two coordinates.
    for (int a = 0; a < 3; ++a) mid[a] = 0.5 * (kernel::VertexPoint(m, p)[a] + kernel::VertexPoint(m, q)[a]);
    const int vertices = m.vertexCount;
    ASSERT_EQ(VSWWrap::SplitPartialGapEdges(job), 0);
    const std::vector<std::string> lines = capture.Texts();
    // The summary line is expected once in each row, including those where it reports 0 split
    // edges.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(" Splitted ") + (row.split ? "1" : "0") +
                                                          " edges that lie partially in gap"),
              1);
    if (!row.split) {
      EXPECT_EQ(m.vertexCount, vertices);
      EXPECT_EQ(job.newVertices->count, 0);
      continue;
    }
    ASSERT_EQ(m.vertexCount, vertices + 1);
    // The new vertex is appended, so its number equals the new vertex count.
    const int v = m.vertexCount;
    EXPECT_EQ(kernel::VertexKind(m, v), kernel::kKindSurface);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(kernel::VertexPoint(m, v)[a], mid[a]);
    ASSERT_EQ(job.newVertices->count, 1);
    // The list's entries start at index 1, so this is its first and single one.
    EXPECT_EQ(job.newVertices->keys[1], v);
    EXPECT_GE(job.jobClassCount, m.tetraCount) << "the job classes follow the split";
    // Splitting p-q at v leaves the edges p-v and q-v. Both must exist in the mesh and carry the
    // mark of the edge they came from.
    for (const int end : {p, q}) {
      const int half = kernel::KernelMesh::FindEdgeOfSurfaceVertices(k, end, v);
      ASSERT_GT(half, 0);
      EXPECT_EQ(kernel::EdgeMark(m, half), job.edgeMark);
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::test
