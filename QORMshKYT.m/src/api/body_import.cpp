// The import of one host B-rep body into the master kernel.
#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/host_release.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/geometry/geometry.h"
#include "host/system/collections.h"

using Helper = QORIMshKYTCore<0>::helper;

namespace kyt::kernel {
namespace {

// Numbers the discrete-surface dumps of the whole process, shared by every mesher, so
// that meshers on several threads never write two dumps under one name.
std::atomic<int> discreteSurfaceDumps{0};

// Throws with no text, which ends the import at the first domain or cell that is not what the walk
// expects. Nothing here undoes the registrations already made for the body.
void FailUnless(bool condition) {
  if (!condition) throw BaseException();
}

// Makes the kernel's meshing-library context and CAD object on the first import.
void EnsureMeshingLibrary(Bridge& b) {
  // The context comes first because the CAD object is made from it. The two are tested separately,
  // so if the CAD object could not be made, the next import keeps the context and retries only the
  // second step.
  if (b.tarnveltContext == nullptr) {
    b.tarnveltContext = tarnvelt_context_new();
    if (b.tarnveltContext == nullptr) throw std::bad_alloc();
  }
  if (b.tarnveltCad == nullptr) {
    b.tarnveltCad = tarnvelt_cad_new(b.tarnveltContext);
    if (b.tarnveltCad == nullptr) throw std::bad_alloc();
    CheckLegacyError(b, tarnvelt_context_set_banner(b.tarnveltContext, 0));
  }
}

// Needs the body to be registered already, since its handle is looked up for each volume. Host
// lists and cells count from 1, hence the loops up to and including the size.
void ImportVolumes(Bridge& b, QORBody* body) {
  QORListPtrQORDomain domains;
  body->GetDomains(3, domains, 3);
  for (int d = 1; d <= domains.Size(); ++d) {
    const QORDomain* domain = domains[d];
    FailUnless(domain != nullptr);
    for (int i = 1; i <= domain->GetNbCells(); ++i) {
      short volumeOrientation = 1;
      QORCell* cell = domain->GetCell(i, volumeOrientation);
      FailUnless(cell != nullptr && cell->IsA(QORTypeVolume));
      auto* volume = static_cast<QORVolume*>(cell);

      // Must precede HandleOfVolume below, which reads back the handle assigned here.
      b.cad.RegisterVolume(volume, Handle<int>{b.NextHandle()});
      if (b.params.IsDebugDeep()) {
        LogTextPointerTextPointerText(b, 1, "Registering QORVolume <", volume, "> in QORBody <", body, ">");
      }
      // A body may own several volumes, so the whole range under its key is scanned. A repeated
      // pair throws before either map gets a second entry.
      const auto [first, last] = b.cad.bodyVolumes.equal_range(body);
      for (auto it = first; it != last; ++it) {
        if (it->second == volume) throw BridgeException("Volume already imported");
      }
      b.cad.bodyVolumes.emplace(body, volume);
      b.cad.volumeBodies.emplace(volume, body);
      const Handle<int> bodyHandle = b.cad.HandleOfBody(body);
      const Handle<int> volumeHandle = b.cad.HandleOfVolume(volume);
      TopoModel::NewTopoDomain(b, &volumeHandle.id, &bodyHandle.id, false, false, false);

      Released<QORBoundingCellIterator> cells(volume->NewBoundingCellIterator());
      short faceOrientation = 1;
      while (QORCell* bounding = cells->Next(faceOrientation)) {
        if (!bounding->IsA(QORTypeFace)) continue;
        // The two orientations multiply: a face at -1 in a volume at -1 is described with 1, and
        // at -1 in a volume at 1 with -1. The product of two shorts is an int, hence the cast.
        b.DescribeFace(static_cast<QORFace*>(bounding), static_cast<std::int16_t>(faceOrientation * volumeOrientation),
                       body, volume);
      }
      // The body's volume is meshed: its domain is to keep.
      UserConstraints::AddExplicitDomainConstraint_Volume(b, volume, false, true, false);
    }
  }
}

// These faces bound no volume of the walk, so they are described with a fixed orientation of 1 and
// a null volume.
void ImportFreeFaces(Bridge& b, QORBody* body) {
  QORListPtrQORDomain domains;
  body->GetDomains(2, domains, 3);
  for (int d = 1; d <= domains.Size(); ++d) {
    FailUnless(domains[d] != nullptr);
    QORListPtrQORCell cells;
    domains[d]->GetCells(2, cells);
    for (int i = 1; i <= cells.Size(); ++i) {
      // The cast gives null both for a null cell and for a cell that is not a face, so one test
      // covers both.
      auto* face = dynamic_cast<QORFace*>(cells[i]);
      FailUnless(face != nullptr);
      b.DescribeFace(face, 1, body, nullptr);
    }
  }
}

void ImportWires(Bridge& b, QORBody* body) {
  QORListPtrQORDomain domains;
  body->GetDomains(1, domains, 3);
  for (int d = 1; d <= domains.Size(); ++d) {
    FailUnless(domains[d] != nullptr);
    b.DescribeWire(domains[d], body);
  }
}

// Writes the discrete faces gathered so far (every import's) as one Gamma mesh, each
// triangle tagged with its face's handle.
void DumpDiscreteSurface(Bridge& b) {
  TarnveltExport dump;
  tarnvelt_mesh_t* mesh = dump.Mesh();
  const int vertexCount = static_cast<int>(b.discreteFacePoints.size() / 3);
  const int triangleCount = static_cast<int>(b.discreteFaceTags.size());
  CheckTarnveltStatus(tarnvelt_mesh_set_vertex_count(mesh, vertexCount));
  CheckTarnveltStatus(tarnvelt_mesh_set_triangle_count(mesh, triangleCount));
  for (int v = 1; v <= vertexCount; ++v) {
    // The mesh counts from 1 and the array from 0, three coordinates to a vertex: vertex 2 starts
    // at offset 3. Triangles below use the same rule.
    CheckTarnveltStatus(tarnvelt_mesh_set_vertex_coordinates(mesh, v, &b.discreteFacePoints[3 * (v - 1)]));
  }
  for (int t = 1; t <= triangleCount; ++t) {
    CheckTarnveltStatus(tarnvelt_mesh_set_triangle_vertices(mesh, t, &b.discreteFaceTriangles[3 * (t - 1)]));
    CheckTarnveltStatus(tarnvelt_mesh_set_triangle_tag(mesh, t, b.discreteFaceTags[t - 1]));
  }
  std::string fileName = b.params.GetDebugPrefix();
  fileName += "_ph_" + std::to_string(++discreteSurfaceDumps) + ".meshb";
  LogTextString(b, 1, "Exporting PH mesh : ", fileName);
  dump.Write(fileName.c_str());
}

}  // namespace
}  // namespace kyt::kernel

// The order matters: the body is registered before its handle is read, and its topological volume
// is made before the volumes that refer to it. Exceptions pass to the caller, and the result is
// the body's index, not its handle.
int Helper::ImportBodyWork(kyt::kernel::Bridge& bridge, QORBody* body) {
  using namespace kyt::kernel;
  if (bridge.params.IsDebug()) Log(bridge, 1, "Importing QORBody ...");
  bridge.GetImportFrame(body);
  EnsureMeshingLibrary(bridge);
  bridge.cad.RegisterBody(body, Handle<int>{bridge.NextHandle()});
  const Handle<int> bodyHandle = bridge.cad.HandleOfBody(body);
  TopoModel::NewTopoVolume(bridge, &bodyHandle.id);
  ImportVolumes(bridge, body);
  ImportFreeFaces(bridge, body);
  ImportWires(bridge, body);
  // The points accumulate over imports, so a later body without discrete faces of its own can
  // still cause a dump, under the next number.
  if (!bridge.discreteFacePoints.empty()) DumpDiscreteSurface(bridge);
  return static_cast<int>(bridge.cad.GetBodyIndex(body));
}
