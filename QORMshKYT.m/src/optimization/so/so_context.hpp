#pragma once
// The work record of the surface-volume optimization passes: one plain record built on
// one kernel, holding the settings every pass reads, the local remeshing context the
// passes drive, the statistics of the last sweep and the work storage of the passes.
//
// Life cycle: so_context_init (defaults applied), optionally so_set_defaults again, the
// setters, any number of passes, so_context_free. A context belongs to the one task that
// built it and to that task's kernel.
//
// The work region is the set of live triangles whose byte mark is at least `mark`
// (m); m + 1 is reserved with it. The passes read the triangle byte marks without
// checking: the caller requests them before building the context.
#include <sstream>
#include <unordered_set>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/measure_function_set.hpp"
#include "kernel/operations/kernel_ref.hpp"

namespace kyt::kernel {

class LocalRemesher;
struct ShellSwapper;
struct IndexMap;
struct IntList;

// The quality classes of a statistics group, in table order.
enum so_quality_class : int { kSoSliver = 0, kSoBad = 1, kSoIntermediate = 2, kSoGood = 3, kSoClassCount = 4 };

// One group of quality classes: sliver < bounds[0] <= bad < bounds[1] <= intermediate <
// bounds[2] <= good; bounds[3] (1.0) is only printed.
struct so_class_group {
  double bounds[kSoClassCount];
  int counts[kSoClassCount];
  int previousCounts[kSoClassCount];
  double worst[kSoClassCount];
  double previousWorst[kSoClassCount];
  int worstIds[kSoClassCount];
};

// The statistics block: "vol" classifies the live tetrahedra, "srf" the marked triangles.
struct so_statistics_block {
  so_class_group vol;
  so_class_group srf;
  int markedTriangles;  // of the last sweep
  int liveTetras;       // of the last sweep
  int rebuildTriangleCount;  // triangle count at the last edge and face table rebuild
  int sweep;            // statistics sweeps so far
  int notExported;      // the current sweep has not been written by the debug export
};

// The four compressions of a sweep, in the order they run.
enum so_compression_kind : int { kSoTetras = 0, kSoTriangles, kSoEdges, kSoVertices, kSoCompressionCount };

struct so_compression_result {
  int done;      // entities were removed
  int newCount;  // the kind's count after the compression
  CompressionOutput output;  // output.map: old -> new ids, owned, null when nothing moved
};

struct so_context {
  Kernel* kernel = nullptr;  // not owned
  // Handed to the shell re-triangulations of the local operators (the remesher's volume
  // floor); a statistics sweep raises it to at least 1e-8.
  double shellTolerance = 0.0;
  // The local operators' quality callback; null means the kernel's installed function,
  // which is the only one the operators use.
  TetraQualityFunction qualityFunction = nullptr;
  double minTriangleArea = 0.0;   // 0 = no test
  double minTriangleShape = 0.0;  // 0 = no test
  double flatAngle = 0.0;         // degrees; 0 = no test
  double minEdgeLength = 0.0;     // kernel units; 0 switches the short-edge passes off
  double minEdgeLength2 = 0.0;
  double maxEdgeLength = 0.0;     // kernel units; no pass reads it
  double maxEdgeLength2 = 0.0;
  int strict = 0;   // the operators' first, strict attempt (no setter)
  int switch1 = 0;  // not handed to the operators
  int switch2 = 0;  // keep explicit edges
  int switch3 = 0;  // keep topological edges and face borders
  int switch4 = 0;  // keep ridges and folds
  int switch5 = 0;  // keep identifiers: the sweeps do not compress
  double gradationLog = 0.0;  // 0 switches the gradation growth of new sizes off
  // The largest ratio of sizes a new metric of the oldest kernel versions keeps (0: no
  // limit). 0 from construction and from the defaults; nothing else sets it.
  double anisotropyLimit = 0.0;

  std::unordered_set<int> fixedVertices;  // sizes fixed by a vertex size constraint
  LocalRemesher* remesher = nullptr;

  so_statistics_block statistics{};
  std::ostringstream text;  // formats the statistics tables
  so_compression_result compressions[kSoCompressionCount]{};

  int mark = 0;      // m: the work region's byte mark
  int markNext = 0;  // m + 1, reserved with it
  int triangleStamp = 0;  // of the last sweep: int marks at or above it are the region
  int edgeStamp = 0;

  // The density pass's arrays.
  std::vector<double> densityLengths2;
  std::vector<int> densityEdges;
  std::vector<int> densityOrder;

  // Ball bundles: the armor vertices', the overlap apexes', the size smoothing's.
  KernelWorkLists bundles[3]{};
  // Shell contexts: the topology pass's, the armor connectivity pass's.
  ShellSwapper* shells[2] = {nullptr, nullptr};
  // Cavity contexts: the first for the armor insertion.
  IndexMap* cavities[2] = {nullptr, nullptr};
  KernelRef handles[2] = {KernelRef(nullptr), KernelRef(nullptr)};
  // The armor insertion's start tetrahedron; the tetrahedra the pinched and the overlap
  // passes walk through.
  IntList* lists[3] = {nullptr, nullptr, nullptr};
};

// Capacities of the work storage.
inline constexpr int kSoBundleCapacity = 100;
inline constexpr int kSoShellCapacity = 100;
inline constexpr int kSoCavityCapacity = 300;
inline constexpr int kSoListCapacity = 10;

// Defaults that the setters and passes refer to.
inline constexpr double kSoShellTolerance = 0.1;
inline constexpr double kSoFlatAngle = 3.0;
inline constexpr double kSoMinShellTolerance = 1e-8;

// Builds every member in the order of the record on `kernel`, then so_set_defaults. An
// allocation failure releases what was built and throws std::bad_alloc.
void so_context_init(so_context& context, Kernel& kernel);
// Frees the compression maps, the lists and every member in reverse order. Never throws;
// a context that was never built, or freed already, is left alone.
void so_context_free(so_context& context) noexcept;

// A context built on a kernel for one scope (so_context_init) and freed on every way out
// of it, exceptions included.
struct so_scoped_context {
  explicit so_scoped_context(Kernel& kernel) { so_context_init(context, kernel); }
  ~so_scoped_context() { so_context_free(context); }
  so_scoped_context(const so_scoped_context&) = delete;
  so_scoped_context& operator=(const so_scoped_context&) = delete;
  so_context context;
};

// The settings to their defaults, the fixed vertices forgotten, the statistics reset,
// and a new mark pair from the kernel's triangle byte-mark counter (each call takes one).
void so_set_defaults(so_context& context);

// Setters: each stores its value without a check.
void so_set_length_threshold(so_context& context, double length);  // with its square
void so_set_flat_angle(so_context& context, double degrees);
inline void so_set_operator_factor(so_context& context, double degrees) { so_set_flat_angle(context, degrees); }
void so_set_gradation_log(so_context& context, double value);
void so_set_switch1(so_context& context, int value);
void so_set_switch2(so_context& context, int value);
void so_set_switch3(so_context& context, int value);
void so_set_switch4(so_context& context, int value);
void so_set_switch5(so_context& context, int value);

// Puts triangle t into the work region.
void so_mark_triangle(so_context& context, int t);
// Puts every live triangle of topological face `face` into the work region.
void so_mark_topo_face(so_context& context, int face);
bool so_is_vertex_fixed(const so_context& context, int v);

// Before every local-operator call: resets the remesher and hands it the shell
// tolerance, the new-triangle area and shape floors, the flat angle, the strict flag,
// switches 2 to 4 and the region's mark. A pass may then overwrite the remesher's copies
// for that one call.
void so_reset_operator(so_context& context);

}  // namespace kyt::kernel
