// "Volume-Regular" on the master kernel: how the fill's code ends the step, the version
// it needs, and the step's three tasks on a hand-built cube with their debug files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/step_preparation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/per_test_folder.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/filling/regular_step.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;

struct StepKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  StepKernel() {
    capture.Attach(*kernel);
    test::BuildCubeFiveTets(*kernel);
    kernel->mesh.options.metricSize = 1;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& t : capture.TextsOf("")) n += t == text ? 1 : 0;
    return n;
  }
};

TEST(RegularFillTask, TheFillsCodeDecidesHowTheStepGoesOn) {
  struct Case {
    int version;
    int code;
    bool throwsOutOfMemory;
    const char* warning;
  };
  const Case cases[] = {
      {6, 0, false, nullptr},
      {5, 0, false, nullptr},
      {6, -5, true, nullptr},
      {6, 3, false, "Regular filling ended early (code 3)"},
      {5, -7, false, "Regular filling ended early (code -7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StepKernel s;
    s.kernel->params.version.Set(c.version);
    int calls = 0;
    Regular::RegularContext seen;
    auto insert = [&](const Regular::RegularContext& context) {
      ++calls;
      seen = context;
      return c.code;
    };
    if (c.throwsOutOfMemory) {
      EXPECT_THROW(Regular::FillTask(*s.kernel, false, insert), std::bad_alloc);
    } else {
      EXPECT_NO_THROW(Regular::FillTask(*s.kernel, false, insert));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.kernel, s.kernel.get());
    EXPECT_EQ(seen.inside, s.kernel->mesh.insideStamp);
    EXPECT_EQ(seen.spare, s.kernel->mesh.middleStamp);
    EXPECT_EQ(seen.closed, s.kernel->mesh.outsideStamp);
    if (c.warning != nullptr) {
      EXPECT_EQ(s.Count(c.warning), 1);
    }
    for (int v = 1; v <= s.kernel->mesh.vertexCount; ++v) {
      EXPECT_EQ(s.kernel->mesh.vertexFlags[v - 1] & kernel::kVertexUntouched, 0) << "no constraint, no mark";
    }
  }
}

TEST(RegularFillTask, AnUnsetVersionIsRefused) {
  StepKernel s;
  s.kernel->params.version.Unset();
  int calls = 0;
  try {
    Regular::FillTask(*s.kernel, false, [&](const Regular::RegularContext&) { return ++calls, 0; });
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kyt::volume

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// The unit cube of five tetrahedra with its hull triangles, as the volume common start
// hands it to the step: one finite domain to keep, the kernel's volume sizes and every vertex size h = 1/4, the
// byte stamps requested by the common start itself; debug on with `prefix`, verbosity
// maximal.
struct CubeStep {
  static constexpr double kSize = 0.25;
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  int fillCode = 1000;  // what InsertVolumeVertices returned (1000: not called)

  // `beforeStart` runs on the prepared cube just before the volume common start.
  CubeStep(const std::string& prefix, int version, const std::function<void(Kernel&)>& beforeStart = {}) {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    if (version > 0) {
      k.params.version.Set(version);
    } else {
      k.params.version.Unset();
    }
    k.params.debug.Set(true);
    k.params.debugPrefix.Set(prefix);
    test::BuildCubeFiveTets(k);
    test::PrepareOperatorArrays(k);
    test::AddHullTriangles(k);
    k.mesh.options.metricSize = 1;
    k.mesh.options.volumeGradation = 1.0;
    k.mesh.options.volumeMinSize = kSize;
    k.mesh.options.volumeMaxSize = kSize;
    k.mesh.options.internalLevel = 2;
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = kSize;
    for (int a = 0; a < 3; ++a) {
      k.mesh.boxMin[a] = -0.1;
      k.mesh.boxMax[a] = 1.1;
    }
    k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
    k.topology.topoDomains.resize(1);
    k.topology.topoDomains[0].toKeep = true;
    k.mesh.domainsValid = 1;
    k.topology.surfaceTopologyValid = true;
    k.topology.toKeepTopologyValid = true;
    if (beforeStart) beforeStart(k);
    CommonStart(k);
  }

  // The three tasks as the algorithm posts them on the master; the exception's text, or "".
  std::string Run() {
    Kernel& k = *kernel;
    try {
      Regular::StartTask(k);
      const bool shapes = k.constraints.HasShapeSizeConstraints();
      Regular::FillTask(k, shapes, [this](const Regular::RegularContext& c) {
        fillCode = Regular::InsertVolumeVertices(c);
        return fillCode;
      });
      Regular::StopTask(k);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  bool Logged(const std::string& text) const { return capture.Has("", text); }
};

// The mesh and solution files of the folder, by name (debug mode also keeps a log there).
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".meshb" || ext == ".sol") out.insert(entry.path().filename().string());
  }
  return out;
}

// "_during_regular_1" -> "_during_regular_untouched_1", "_before_regular" -> "_before_regular_untouched".
std::string UntouchedOf(const std::string& stage) {
  const bool numbered = stage.back() == '1' || stage.back() == '2';
  return numbered ? stage.substr(0, stage.size() - 2) + "_untouched" + stage.substr(stage.size() - 2)
                  : stage + "_untouched";
}

std::set<std::string> ExpectedFiles(const std::vector<std::string>& stages) {
  std::set<std::string> out;
  for (const std::string& s : stages) {
    out.insert("cube" + UntouchedOf(s) + ".meshb");
    out.insert("cube" + s + ".meshb");
    out.insert("cube" + s + ".sol");
  }
  return out;
}

// Every tetrahedron of an untouched file is tagged 1 exactly when its four vertices sit at
// kernel vertices that carry the untouched mark.
void ExpectUntouchedTags(const std::string& file, const Kernel& k, int* tagged) {
  const tarnvelt_gamma::GammaMesh read = tarnvelt_gamma::ReadGammaFile(file);
  const tarnvelt_gamma::GammaElements& tets = read.Of(tarnvelt_gamma::GammaKind::kTetrahedra);
  ASSERT_GT(tets.Count(), 0) << file;
  auto marked = [&](int fileVertex) {
    const double* p = &read.coordinates[3 * (fileVertex - 1)];
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double* q = k.mesh.coordinates + 3 * (v - 1);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return (k.mesh.vertexFlags[v - 1] & kernel::kVertexUntouched) != 0;
    }
    ADD_FAILURE() << "file vertex " << fileVertex << " is no kernel vertex";
    return false;
  };
  *tagged = 0;
  for (int e = 0; e < tets.Count(); ++e) {
    bool all = true;
    for (int i = 0; i < 4; ++i) all = marked(tets.vertices[4 * e + i]) && all;
    EXPECT_EQ(tets.refs[e], all ? 1 : 0) << file << " tetrahedron " << e + 1;
    *tagged += tets.refs[e] == 1 ? 1 : 0;
  }
}

class RegularStepCases : public test::PerTestFolder {
 protected:
  RegularStepCases() : PerTestFolder("regular_step") {}
};

TEST_F(RegularStepCases, TheStepOnTheCube) {
  struct Case {
    const char* name;
    int version;        // 0: unset
    double shock;       // VolumeSizeShock
    bool sphere;        // a sphere size constraint
    bool prefix;        // the debug prefix set
    std::vector<std::string> stages;  // the debug files written
    const char* line;   // a line logged, or the exception's text when `error`
    bool error;
    bool allUntouched;  // every vertex carries the untouched mark after the fill
  };
  const Case cases[] = {
      {"version 5", 5, 0.0, false, true, {"_before_regular", "_after_regular"}, "   iteration 1 : ", false, false},
      {"version 6, size shock 0.5", 6, 0.5, false, true,
       {"_before_regular", "_during_regular_1", "_during_regular_2", "_after_regular"},
       "Applying VolumeSizeShock : 0.5", false, false},
      {"version 6, a sphere size constraint", 6, 0.0, true, true,
       {"_before_regular", "_during_regular_1", "_during_regular_2", "_after_regular"},
       "   initialisation : 0 vertices computed (0+0)", false, true},
      {"version unset", 0, 0.0, false, true, {"_before_regular"}, "No default for version", true, false},
      {"debug prefix unset", 6, 0.0, false, false, {}, "No default for debug prefix", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::string prefix = PathOf("cube");
    CubeStep s(prefix, c.version);
    Kernel& k = *s.kernel;
    k.mesh.options.volumeSizeShock = c.shock;
    if (c.sphere) {
      // A sphere of radius 0 at the centre: a constraint whose lattice holds no point.
      kernel::ConstraintSlot<kernel::IsoSizeRecord>& sphere = k.constraints.sphereSizesIso[kernel::Handle<int>{4}];
      sphere.payload.points = {0.5, 0.5, 0.5};
      sphere.records.push_back({false, 0.0, 0.1});
    }
    if (!c.prefix) k.params.debugPrefix.Unset();
    const int tetras = test::LiveTetraCount(k);
    const std::string error = s.Run();
    if (c.error) {
      EXPECT_NE(error.find(c.line), std::string::npos) << error;
    } else {
      ASSERT_EQ(error, "");
      EXPECT_EQ(s.fillCode, 0);
      const std::vector<std::string> texts = s.capture.TextsOf("");
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(c.line, 0) == 0; }))
          << c.line;
      EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
      EXPECT_MESH_VALID(k);
      EXPECT_EQ(k.mesh.deletedTetraCount, 0) << "the stop task compacts";
      if (c.allUntouched) {
        EXPECT_EQ(test::LiveTetraCount(k), tetras);
      }
    }
    EXPECT_EQ(FilesIn(dir_), ExpectedFiles(c.stages));
    for (const std::string& stage : c.stages) {
      EXPECT_TRUE(s.Logged("Exporting untouched : " + prefix + UntouchedOf(stage) + ".meshb")) << stage;
      EXPECT_TRUE(s.Logged("Exporting volume : " + prefix + stage + ".meshb")) << stage;
      EXPECT_TRUE(s.Logged("Exporting volume : " + prefix + stage + ".sol")) << stage;
    }
    int marked = 0;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) marked += (k.mesh.vertexFlags[v - 1] & kernel::kVertexUntouched) != 0;
    if (c.allUntouched) {
      EXPECT_EQ(marked, k.mesh.vertexCount);
      int tagged = 0;
      ExpectUntouchedTags(prefix + "_during_regular_untouched_1.meshb", k, &tagged);
      EXPECT_EQ(tagged, tetras);
    } else {
      EXPECT_EQ(marked, 0) << "no constraint, no untouched mark";
    }
  }
}

// The untouched file tags exactly the tetrahedra whose four vertices are untouched: here
// the corner tetrahedron (2, 1, 4, 6) alone, the central one missing vertex 7.
TEST_F(RegularStepCases, TheUntouchedFileTagsTheTetrahedraOfUntouchedVertices) {
  const std::string prefix = PathOf("cube");
  CubeStep s(prefix, 6);
  Kernel& k = *s.kernel;
  for (int v : {1, 2, 4, 6}) k.mesh.vertexFlags[v - 1] |= kernel::kVertexUntouched;
  ASSERT_NO_THROW(Regular::StartTask(k));
  int tagged = 0;
  ExpectUntouchedTags(prefix + "_before_regular_untouched.meshb", k, &tagged);
  EXPECT_EQ(tagged, 1);
}

TEST_F(RegularStepCases, AVertexGridMadeBeforeTheStartIsKept) {
  CubeStep s(PathOf("cube"), 6);
  Kernel& k = *s.kernel;
  k.params.debug.Set(false);
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  const kernel::BucketGrid* grid = k.mesh.vertexGrid;
  ASSERT_NE(grid, nullptr);
  Regular::StartTask(k);
  EXPECT_EQ(k.mesh.vertexGrid, grid);
  // Without one, the start makes it.
  CubeStep fresh(PathOf("cube"), 6);
  fresh.kernel->params.debug.Set(false);
  ASSERT_EQ(fresh.kernel->mesh.vertexGrid, nullptr);
  Regular::StartTask(*fresh.kernel);
  EXPECT_NE(fresh.kernel->mesh.vertexGrid, nullptr);
}

// An armor point (kind 2) left inside the domain is a vertex of the fill like any other:
// the proximity filter sees it, so no fill vertex comes closer to it than the filter's
// radius (0.709 h). The vertex step keeps such points out of the vertex grid; without
// the start entering them, fill points land next to them.
TEST_F(RegularStepCases, ArmorPointsInsideTheDomainKeepFillPointsAway) {
  const std::vector<std::array<double, 3>> places = {{0.5, 0.5, 0.5}, {0.3, 0.6, 0.45}, {0.2, 0.2, 0.7}};
  for (const std::array<double, 3>& at : places) {
    SCOPED_TRACE(testing::Message() << "armor point at " << at[0] << " " << at[1] << " " << at[2]);
    int armor = 0;
    CubeStep s(PathOf("cube"), 6, [&](Kernel& k) {
      armor = test::InsertPlainPoint(k, at, kernel::kKindAuxiliary);
      ASSERT_GT(armor, 0);
      k.mesh.metric[armor - 1] = CubeStep::kSize;
    });
    Kernel& k = *s.kernel;
    k.params.debug.Set(false);
    ASSERT_EQ(s.Run(), "");
    ASSERT_EQ(s.fillCode, 0);
    EXPECT_MESH_VALID(k);
    const double* x = k.mesh.coordinates + 3L * (armor - 1);
    int filled = 0;
    double nearest = 1e300;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (v == armor || KernelMesh::IsVertexDeleted(k, v) || k.mesh.vertexTetra[v - 1] == 0) continue;
      if (KernelMesh::VertexKind(k, v) == kernel::kKindVolume) ++filled;
      const double* y = k.mesh.coordinates + 3L * (v - 1);
      double d2 = 0.0;
      for (int a = 0; a < 3; ++a) d2 += (x[a] - y[a]) * (x[a] - y[a]);
      nearest = std::min(nearest, d2);
    }
    EXPECT_GT(filled, 0);
    EXPECT_GE(std::sqrt(nearest), 0.7 * CubeStep::kSize);
    // The armor point stays a vertex of the mesh.
    EXPECT_NE(k.mesh.vertexTetra[armor - 1], 0);
  }
}

}  // namespace
}  // namespace kyt::volume
