/*
 * Rebuilds the boundary of each domain that borders a missing triangle. Run collects the domains
 * in a table, and for each explicit one finds seed tetrahedra, lets the corrective wrap classify
 * the mesh, and then makes triangles and side domains agree with that classification. Both entry
 * points share this path; the resilient one collects more domains and may also claim free triangle
 * sides. The seed lists are shared by all domains and refilled for each. The first non-zero code
 * ends the run, and domains already rebuilt stay as they are.
 */
#include "surface/insertion/driver/nru_finalisation.hpp"

#include <memory>
#include <new>
#include <utility>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/wrapping/vsw_corrective_wrap.hpp"

namespace kyt::surface {

using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Null means nothing is recorded. The pointer is not owned, and each thread has its own.
thread_local Insertion::NruFinalisationProbe* probe = nullptr;

constexpr int kDomainTableSize = 1111;
constexpr int kSeedListCapacity = 111111;

// Lets unique_ptr release containers through their own Free, so every early return in Run gives
// them back.
template <class T>
struct FreeWith {
  void operator()(T* p) const { T::Free(p); }
};
template <class T>
using Held = std::unique_ptr<T, FreeWith<T>>;

// The domain on side 0 (positive) or 1 of triangle t; 0 without side domains.
int SideDomain(const kernel::MeshStore& m, int t, int side) {
  // The array pointer is tested first because it may be null; callers then see 0, the same value
  // as a side without a domain.
  return m.triangleSideDomains[side] != nullptr ? kernel::TriangleSideDomain(m, t, side) : 0;
}

// The triangle on face f of tetrahedron t and the side of it that t lies on.
struct FaceSide {
  int triangle = 0;
  int side = 0;  // 0: t on the positive side, 1: on the negative one
};

FaceSide FaceOf(Kernel& k, int t, int f) {
  const int triangle = KernelMesh::GetTetraFaceTriangle(k, t, f);
  if (triangle == 0) return {};
  const int* tv = kernel::TriangleVertices(k.mesh, triangle);
  // The permutation is taken against the triangle's own vertex order, so the side follows the
  // triangle's orientation and not the numbering of the tetrahedron's faces.
  return {triangle, KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]) == 1 ? 0 : 1};
}

class Finalisation {
 public:
  Finalisation(Kernel& k, EntitySet& missing, bool resilient) : k_(k), missing_(missing), resilient_(resilient) {}

  int Run() {
    // Made once, before the domains are known, because all triangles created in the run go on this
    // one face; it exists even if none is created.
    newFace_ = TopoModel::NewParentTopoFaceOfTwo(k_, k_.topology.boxArtificialFace, 1);
    domains_.reset(KeyTable1::Create(kDomainTableSize, kDomainTableSize));
    inside_.reset(IntList::Create(kSeedListCapacity));
    outside_.reset(IntList::Create(kSeedListCapacity));
    if (!domains_ || !inside_ || !outside_) return kernel::kNoMemory;
    if (const int rc = CollectDomains(); rc != 0) return rc;
    // Only implicit domains are subtracted. A domain found lost still counts as a wrap: with five
    // domains, two implicit and one lost, the log says 3.
    int wraps = domains_->count, total = 0;
    for (int e = 1; e <= domains_->count; ++e) {
      const int d = domains_->keys[e];
      if (TopoModel::IsDomainImplicit(k_, d)) {
        --wraps;
        continue;
      }
      int created = 0;
      if (const int rc = FinalizeDomain(d, &created); rc != 0) return rc;
      total += created;
    }
    kernel::LogLine(k_, 1, " Performed ", wraps, " wraps and created ", total, " triangles to finalize NRU");
    return 0;
  }

 private:
  Kernel& k_;
  EntitySet& missing_;
  const bool resilient_;
  int newFace_ = 0;
  Held<KeyTable1> domains_;
  Held<IntList> inside_;
  Held<IntList> outside_;

  // The triangle's -1 domain, then its +1 domain, each once.
  int AddDomainsOf(int t) {
    // The order of the sides fixes the order in which domains enter the table, and so the order in
    // which they are wrapped.
    for (const int side : {1, 0}) {
      const int d = SideDomain(k_.mesh, t, side);
      // The lookup also covers a triangle with the same domain on both sides, since the first side
      // has been appended by the time the second is tested.
      if (d == 0 || KeyTable1::Find(domains_.get(), &d) != 0) continue;
      if (KeyTable1::Append(domains_.get(), &d) == 0) return kernel::kNoMemory;
    }
    return 0;
  }

  int CollectDomains() {
    EntityWalk walk{&missing_, 0, 0};
    for (int p = EntityWalk::NextTriangle(walk); p != 0; p = EntityWalk::NextTriangle(walk)) {
      if (const int rc = AddDomainsOf(missing_.triangles.At(p)); rc != 0) return rc;
    }
    if (!resilient_) return 0;
    const kernel::MeshStore& m = k_.mesh;
    const int faces = static_cast<int>(k_.topology.topoFaces.size());
    for (int i = 1; i <= m.triangleCount; ++i) {
      if (kernel::IsTriangleDeleted(m, i)) continue;
      const int f = KernelMesh::GetTriangleTopoFace(k_, i);
      // The range test comes first so that only valid face numbers reach the completeness query.
      if (f <= 0 || f > faces || !TopoModel::IsTopoFaceIncomplete(k_, f)) continue;
      kernel::LogLine(k_, 2, "Wrap Component of TopoFace ", f, " from Incomplete ");
      if (const int rc = AddDomainsOf(i); rc != 0) return rc;
    }
    return 0;
  }

  // The seeds of d: tetrahedra with a face whose d side they are on and none seen from
  // another domain across a triangle of d (inside), and the reverse (outside).
  int Seed(int d) {
    // The lists still hold the previous domain's seeds at this point.
    IntList::Clear(inside_.get());
    IntList::Clear(outside_.get());
    const kernel::MeshStore& m = k_.mesh;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      int in = 0, out = 0;
      for (int f = 1; f <= 4; ++f) {
        const FaceSide face = FaceOf(k_, t, f);
        if (face.triangle == 0) continue;
        const int mine = SideDomain(m, face.triangle, face.side);
        if (mine == d) {
          // A side with domain 0 counts for neither group, even when d lies across the triangle:
          // it gives no evidence that the tetrahedron is in another domain.
          ++in;
        } else if (mine != 0 && SideDomain(m, face.triangle, 1 - face.side) == d) {
          ++out;
        }
      }
      // Contradictory evidence disqualifies a tetrahedron. With two faces on the d side and one
      // face seeing d from another domain, in is 2 and out is 1, so it joins neither list and its
      // class is left to the wrap.
      IntList* list = in > 0 && out == 0 ? inside_.get() : (in == 0 && out > 0 ? outside_.get() : nullptr);
      if (list != nullptr && IntList::Append(list, t) == 0) return kernel::kNoMemory;
    }
    return 0;
  }

  // The triangles that see d from inside or outside, those on the missing list among them.
  void DiagnoseLostDomain(int d) {
    const kernel::MeshStore& m = k_.mesh;
    int positive = 0, negative = 0, uninserted = 0;
    for (int i = 1; i <= m.triangleCount; ++i) {
      if (kernel::IsTriangleDeleted(m, i)) continue;
      // A triangle with d on both sides is counted as positive only.
      if (SideDomain(m, i, 0) == d) {
        ++positive;
      } else if (SideDomain(m, i, 1) == d) {
        ++negative;
      } else {
        continue;
      }
      if (EntitySet::FindTriangle(missing_, i) == 0) continue;
      ++uninserted;
      kernel::LogLine(k_, 1, "\t Uninserted tri with domain : ", d, " ", i);
    }
    const kernel::TopoRecord* record = TopoModel::Domain(k_, d);
    LogDomainProperties(k_, 1, "domain ", d, " properties : ", "\n\t Inf : ", TopoModel::IsDomainInfinite(k_, d),
                        "\n\t Implicit : ", TopoModel::IsDomainImplicit(k_, d),
                        "\n\t toWrap : ", TopoModel::IsDomainToWrap(k_, d),
                        "\n\t Artificial : ", TopoModel::IsDomainArtificial(k_, d),
                        "\n\t PurelyArtificial : ", TopoModel::IsDomainAllArtificial(k_, d),
                        "\n\t ToKeep : ", TopoModel::IsDomainToKeep(k_, d),
                        "\n\t FromOriginal : ", TopoModel::IsDomainOriginal(k_, d),
                        "\n\t Original : ", record != nullptr && record->originalId > 0);
    kernel::LogLine(k_, 1, "\t Nb of Tri o_1 : ", positive, " and o_neg1 : ", negative, ", uninserted tri : ",
                    uninserted);
  }

  int FinalizeDomain(int d, int* created) {
    kernel::LogLine(k_, 1, " Wrapping domain ", d, " to finalize NRU");
    if (const int rc = Seed(d); rc != 0) return rc;
    // Without an inside seed there is nothing to grow the domain from. This is reported as success
    // with the mesh unchanged, so the remaining domains are still processed. An empty outside list
    // does not stop the wrap.
    if (inside_->count == 0) {
      kernel::LogLine(k_, 1, "Domain lost : ", d, " from uninserted triangles");
      if (k_.params.IsDebugDeep()) DiagnoseLostDomain(d);
      return 0;
    }
    kernel::VSWWrapContext wrap(k_, 3, inside_.get(), outside_.get());
    if (const int rc = kernel::VSWWrap::CorrectiveWrapExplicitDomain(wrap); rc != 0) return rc;
    // Captures the wrap by reference, so it can only be used while the wrap context of this call
    // is alive.
    const auto interior = [&wrap](int t) { return kernel::VSWWrap::IsInteriorMode(wrap, wrap.ClassOf(t)); };
    // Taken before the loop below changes triangles, so the probe holds the classification the
    // rebuild starts from.
    if (probe != nullptr) Record(d, interior);
    // A domain marked to be wrapped does not take over free sides, even in the resilient run.
    const bool claims = resilient_ && !TopoModel::IsDomainToWrap(k_, d);
    kernel::MeshStore& m = k_.mesh;
    int reassigned = 0;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      const bool in = interior(t);
      for (int f = 1; f <= 4; ++f) {
        if (!in) {
          const FaceSide face = FaceOf(k_, t, f);
          // Only the side facing this exterior tetrahedron loses d; the triangle's other side is
          // left alone.
          if (face.triangle == 0 || SideDomain(m, face.triangle, face.side) != d) continue;
          KernelMesh::UnmarkTriangleTopology(k_, face.triangle);
          kernel::TriangleSideDomain(m, face.triangle, face.side) = 0;
          ++reassigned;
          continue;
        }
        // Faces count from 1 and the neighbour array from 0. A neighbour of 0 means there is no
        // tetrahedron across, and the face is then treated as boundary.
        const int across = kernel::TetraNeighbours(m, t)[f - 1];
        // A face between two interior tetrahedra is not boundary, so no triangle is made there,
        // and one already present keeps its sides.
        if (across != 0 && interior(across)) continue;
        const FaceSide face = FaceOf(k_, t, f);
        if (face.triangle == 0) {
          // A boundary face is reached from its one interior tetrahedron, so it gets a single
          // triangle. On failure, the triangles made so far remain in the mesh.
          if (const int rc = CreateTriangle(t, f, d); rc != 0) return rc;
          ++*created;
        } else if (claims && SideDomain(m, face.triangle, face.side) == 0) {
          KernelMesh::UnmarkTriangleTopology(k_, face.triangle);
          kernel::TriangleSideDomain(m, face.triangle, face.side) = d;
        }
      }
    }
    kernel::LogLine(k_, 1, "   Created ", *created, " triangles and reassigned ", reassigned,
                    " to finalize NRU of domain ", d);
    return 0;
  }

  template <class Interior>
  void Record(int d, const Interior& interior) {
    Insertion::NruFinalisationProbe::Wrapped w;
    w.domain = d;
    // The seeds are copied because the lists are cleared for the next domain.
    w.inside.assign(inside_->data, inside_->data + inside_->count);
    w.outside.assign(outside_->data, outside_->data + outside_->count);
    for (int t = 1; t <= k_.mesh.tetraCount; ++t) {
      if (kernel::IsLiveTetra(k_.mesh, t) && interior(t)) w.interior.push_back(t);
    }
    probe->wrapped.push_back(std::move(w));
  }

  // The face f of interior tetrahedron t as a new triangle of the new topological face,
  // oriented so that t lies on its positive side, which is d.
  int CreateTriangle(int t, int f, int d) {
    const int* tv = kernel::TetraVertices(k_.mesh, t);
    const int* local = kernel::kFaceTableA[f];
    // The face table holds vertex positions counted from 1, hence the subtraction. Its vertex
    // order decides which side of the new triangle faces t.
    const int triple[3] = {tv[local[0] - 1], tv[local[1] - 1], tv[local[2] - 1]};
    // Done before the triangle is created from these vertices; if that creation fails, this change
    // to them is not undone.
    for (const int v : triple) Insertion::MakeSurfaceVertex(k_, v);
    int id = 0;
    if (const int rc = KernelMesh::NewTriangle(k_, triple, &id); rc != 0) return rc;
    kernel::TriangleSideDomain(k_.mesh, id, 0) = d;
    KernelMesh::UnmarkTriangleTopology(k_, id);
    KernelMesh::SetTriangleTopoFace(k_, id, newFace_);
    return 0;
  }
};

}  // namespace

// The probe must outlive its installation; passing null ends the recording.
void Insertion::SetNruFinalisationProbe(NruFinalisationProbe* p) { probe = p; }

int Insertion::FinalizeNru(Kernel& k, Context& context) {
  try {
    return Finalisation(k, context.missing, false).Run();
  } catch (const std::bad_alloc&) {
    // Gives an allocation that throws the same code as a container that could not be created;
    // other exceptions pass through.
    return kernel::kNoMemory;
  }
}

void InsertionENR::FinalizeNru(Context& context) {
  // A std::bad_alloc thrown inside the run is not caught here and reaches the caller directly,
  // while returned codes go through the check.
  kernel::CheckLegacyError(context.kernel, Finalisation(context.kernel, context.missing, true).Run());
}

}  // namespace kyt::surface
