// The helper's mesh exports: the conversion of each public input to kernel form, the
// kernel export on the helper block's scheduler, the element-generation rate, and the one
// way every failure leaves them (an error message and a null result).
#include <cstdint>
#include <functional>
#include <iomanip>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ListVOfQORMshTag.h"
#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/export_errors.hpp"
#include "api/helper_block.hpp"
#include "api/kernel_exports.hpp"
#include "api/public_list_conversion.hpp"
#include "bridge/host_release.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/mesh/container_walk.h"
#include "host/system/collections.h"

using Helper = QORIMshKYTCore<0>::helper;
using HelperBlock = QORIMshKYTCore<0>::HelperBlock;
using kyt::api::MesherAccess;
using kyt::kernel::Severity;

namespace {

// Volume elements (codes 7 to 14) of a result; a result without element container has 0.
double CountVolumeElements(const QORIMshMesh& result) {
  // The holder gives the container back on both returns and also when the walk throws.
  const kyt::kernel::Released<QORMshElementsContainer> elements(result.NewElementsContainer());
  if (!elements) return 0.0;
  double count = 0.0;
  QORMshWalkContainer(*elements, [&count](QORMshElementIndex, const QORMshElement& e) {
    if (e.type >= 7 && e.type <= 14) count += 1.0;
  });
  return count;
}

// The duration is in seconds and must be above 0, which ExportGuarded tests before the call. 5000
// volume elements in 2.5 seconds give 5000 * 60 / 2.5 = 120000, logged as "1.200000e+05".
void LogElementRate(kyt::kernel::Bridge& master, const QORIMshMesh& result, double duration) {
  const double rate = CountVolumeElements(result) * 60.0 / duration;
  std::ostringstream text;
  text << std::scientific << rate;
  kyt::kernel::LogTextStringText(master, 1, "Element generation : ", text.str(), " elements per minute");
}

// The imported mesh behind a mesh-level export.
const QORIMshMesh& RequireMesh(const QORIMshMesh* mesh) {
  // Must be called inside the build callback, where GuardExport turns the throw into the error
  // message and the null result.
  if (mesh == nullptr) throw KYTCoreException("QORIMshMesh is empty");
  return *mesh;
}

// The counterpart of RequireMesh for CAD entities, under the same condition; the caller supplies
// the text, so the message names the kind of entity.
template <class Entity>
const Entity& Require(const Entity* entity, const char* empty) {
  if (entity == nullptr) throw KYTCoreException(empty);
  return *entity;
}

}  // namespace

// The Export overloads pass their work here as a callback holding the null tests, the list
// conversions and the kernel call, so that whatever these throw lands in GuardExport. Without a
// helper block there is no master to send a message through, and the answer is a silent null. A
// duration of 0 switches the rate off.
QORIMshMesh* Helper::ExportGuarded(const std::function<QORIMshMesh*(HelperBlock&)>& build, double duration) {
  HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr) return nullptr;
  kyt::kernel::Bridge& master = block->Master();
  // Held until the export succeeds, so that a failing rate step does not leak it.
  kyt::kernel::Released<QORIMshMesh> result;
  return kyt::api::GuardExport(master, kyt::api::kMeshExportErrors, [&]() -> QORIMshMesh* {
    result.reset(build(*block));
    // IsDebug is evaluated even when the duration is 0; if it throws, result still owns the mesh.
    // The test of result protects the dereference when the build returned null.
    if (master.params.IsDebug() && duration > 0.0 && result) LogElementRate(master, *result, duration);
    // Ownership passes to the caller here; without the release the holder would give the mesh back
    // on return.
    return result.release();
  });
}

QORIMshMesh* Helper::Export(const QORListPtrQORFace& faces, const QORRawCollint& sides) {
  // Capturing by reference works because ExportGuarded runs the callback before it returns, while
  // the host's lists still exist.
  return ExportGuarded(
      [&](HelperBlock& block) {
        const std::vector<QORFace*> list = kyt::api::NonNullEntities<QORFace>(faces, "Invalid QORFace");
        // Both lists are converted before the kernel export is entered, so a refused list never
        // starts one.
        return kyt::kernel::Export(block.scheduler, list, kyt::api::FaceSides(sides), false, false);
      },
      0.0);
}

QORIMshMesh* Helper::Export(const QORListPtrQORPolyFace& faces, const QORRawCollint& sides) {
  return ExportGuarded(
      [&](HelperBlock& block) {
        const std::vector<QORPolyFace*> list = kyt::api::NonNullEntities<QORPolyFace>(faces, "Invalid QORPolyFace");
        // The element type of the list selects the polyhedral overload of the kernel export.
        return kyt::kernel::Export(block.scheduler, list, kyt::api::FaceSides(sides), false, false);
      },
      0.0);
}

QORIMshMesh* Helper::Export(const QORListValQORMshTag& tags, const QORListValQORMshOrientation& orientations,
                            bool consolidate) {
  return ExportGuarded(
      [&](HelperBlock& block) {
        std::vector<QORMshTag> tagList;
        // Host lists count from 1. The lengths of the two lists are not compared here, so three
        // tags with two orientations go to the kernel as they are.
        for (int i = 1; i <= tags.Size(); ++i) tagList.push_back(tags[i]);
        std::vector<QORMshElement::Orientation> orientationList;
        for (int i = 1; i <= orientations.Size(); ++i) orientationList.push_back(orientations[i]);
        return kyt::kernel::Export(block.scheduler, tagList, orientationList, false, false, consolidate);
      },
      0.0);
}

QORIMshMesh* Helper::Export(QORIMshMesh* mesh) {
  return ExportGuarded(
      [mesh](HelperBlock& block) -> QORIMshMesh* {
        // Called for its effect on the registry; the handle is dropped. Null is the answer on
        // success too, so only the error message marks a failure. The const_cast merely undoes the
        // const added by RequireMesh, since the pointer came in non-const.
        block.Master().meshRegistry.HandleOfMesh(const_cast<QORIMshMesh*>(&RequireMesh(mesh)));
        return nullptr;
      },
      0.0);
}

QORIMshMesh* Helper::Export(QORIMshMesh* mesh, QORMshTopoDomainIndex domain) {
  // The mesh pointer and the index are copied into the callback, and the null test waits until it
  // runs, so an empty mesh is reported like any other failure.
  return ExportGuarded(
      [=](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, RequireMesh(mesh), domain, false, false); },
      0.0);
}

QORIMshMesh* Helper::Export(QORIMshMesh* mesh, QORMshTopoEdgeIndex edge) {
  return ExportGuarded([=](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, RequireMesh(mesh), edge); },
                       0.0);
}

QORIMshMesh* Helper::Export(QORIMshMesh* mesh, QORMshTopoFaceIndex face) {
  return ExportGuarded(
      [=](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, RequireMesh(mesh), face, false); }, 0.0);
}

QORIMshMesh* Helper::Export(QORIMshMesh* mesh, QORMshTopoVertexIndex vertex) {
  return ExportGuarded(
      [=](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, RequireMesh(mesh), vertex); }, 0.0);
}

QORIMshMesh* Helper::Export(QORBody* body) {
  return ExportGuarded(
      [body](HelperBlock& block) -> QORIMshMesh* {
        // Works like the mesh-only overload, on the CAD side: the handle is dropped and null is
        // returned on success as well.
        block.Master().cad.HandleOfBody(const_cast<QORBody*>(&Require(body, "QORBody is empty")));
        return nullptr;
      },
      0.0);
}

QORIMshMesh* Helper::Export(QOREdge* edge) {
  return ExportGuarded(
      [edge](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, Require(edge, "QOREdge is empty")); },
      0.0);
}

QORIMshMesh* Helper::Export(QORFace* face) {
  return ExportGuarded(
      [face](HelperBlock& block) {
        // A null face here reads "QORFace is empty", while a null inside a face list reads
        // "Invalid QORFace"; the text tells which form was called.
        return kyt::kernel::Export(block.scheduler, Require(face, "QORFace is empty"), false);
      },
      0.0);
}

QORIMshMesh* Helper::Export(QORVertex* vertex) {
  return ExportGuarded(
      [vertex](HelperBlock& block) {
        return kyt::kernel::Export(block.scheduler, Require(vertex, "QORVertex is empty"));
      },
      0.0);
}

QORIMshMesh* Helper::Export(QORVolume* volume) {
  return ExportGuarded(
      [volume](HelperBlock& block) {
        return kyt::kernel::Export(block.scheduler, Require(volume, "QORVolume is empty"), false, false);
      },
      0.0);
}

// The one overload that passes a real duration, so only this export can log the element rate, and
// only in debug mode. Its fixed arguments leave out implicit and infinite parts, do not
// consolidate, and give 0 as the implicit face tag.
QORIMshMesh* Helper::Export() {
  return ExportGuarded([](HelperBlock& block) { return kyt::kernel::Export(block.scheduler, false, false, false, 0u); },
                       createMeshSeconds_);
}

// The caller's choices reach the kernel unchanged. The duration stays 0, so even a call with the
// same values as the overload without arguments logs no rate.
QORIMshMesh* Helper::Export(bool includeImplicit, bool includeInfinite, bool consolidate,
                            unsigned int implicitFaceTag) {
  return ExportGuarded(
      [=](HelperBlock& block) {
        return kyt::kernel::Export(block.scheduler, includeImplicit, includeInfinite, consolidate, implicitFaceTag);
      },
      0.0);
}
