#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"

#include <memory>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::volume {

using kernel::KeyTable1;
namespace KM = kernel::KernelMesh;

namespace {

struct Table1Freer {
  void operator()(KeyTable1* t) const { KeyTable1::Free(t); }
};

}  // namespace

int CollectUnlayeredFaces(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  const int faces = static_cast<int>(k.topology.topoFaces.size());
  const std::unique_ptr<KeyTable1, Table1Freer> layered(KeyTable1::Create(faces / 4 + 1, faces / 4 + 1));
  if (layered == nullptr) return kNoMemory;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if ((kernel::TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    const int f = KM::GetTriangleTopoFace(k, t);
    if (!kernel::TopoModel::IsValidTopoFaceIndex(k, f) || KeyTable1::Find(layered.get(), &f) != 0) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    if (!(ctx->heights.TriangleHeight(tv[0], tv[1], tv[2]).height > 0.0)) continue;
    if (KeyTable1::FindOrInsert(layered.get(), &f) == 0) return kNoMemory;
  }
  for (int f = 1; f <= faces; ++f) {
    if (KeyTable1::Find(layered.get(), &f) != 0) continue;
    if (KeyTable1::FindOrInsert(ctx->unlayeredFaces, &f) == 0) return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
