#include "bridge/bridge.hpp"

namespace kyt::kernel {
namespace {

// Deletes the kernel's CAD object, then its context, and nulls both: the callback records
// the CAD object points to can go once it is gone.
void DeleteMeshingLibraryObjects(Kernel& k) {
  tarnvelt_cad_delete(k.tarnveltCad);
  k.tarnveltCad = nullptr;
  tarnvelt_context_delete(k.tarnveltContext);
  k.tarnveltContext = nullptr;
}

}  // namespace

Bridge::~Bridge() { DeleteMeshingLibraryObjects(*this); }

void Bridge::ClearImports() {
  constraints.Clear();
  meshRegistry.Clear();
  meshFrames.clear();
  // A body imported later gets new handles: kept, the old description would be meshed
  // again with it, through evaluators on host geometry the caller may have released.
  DeleteMeshingLibraryObjects(*this);
  cad.Clear();
  poly.Clear();
  bodyFrames.clear();
  polyBodyFrames.clear();
  reportedMeshes.clear();
  reportedBodies.clear();
  reportedTopoFaces.clear();
  reportedTopoEdges.clear();
  reportedTopoVertices.clear();
}

Frame& Bridge::GetImportFrame(QORBody* body) { return bodyFrames.try_emplace(body).first->second; }
Frame& Bridge::GetImportFrame(QORIMshMesh* mesh) { return meshFrames.try_emplace(mesh).first->second; }
Frame& Bridge::GetImportFrame(QORPolyBody* body) { return polyBodyFrames.try_emplace(body).first->second; }

}  // namespace kyt::kernel
