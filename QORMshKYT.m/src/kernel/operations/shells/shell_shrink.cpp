// Shrinking a shell too large for the search by face swaps inside it, then swapping it.
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

// Works in rounds on a shell that is already built: a round either swaps one inner face or, once
// the ring fits maxRing, tries the shell swap and ends. With a budget of 3, at most two face swaps
// can precede the shell swap. count receives face swaps plus the shell swap, while swapped reports
// the shell swap alone.
int ShellSwapper::ShrinkAndSwapShell(const ShellSwapOptions* options, int force, int budget, int* count,
                                     int* swapped) {
  if (options == nullptr || swapped == nullptr) return kFailed;
  *swapped = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  ShellSwapOptions faceOptions = *options;
  // Only the face swaps get these refusals, which keep them off the surface; SwapShell below still
  // receives the caller's options.
  if ((faceOptions.flags & kShellFlipSurfaceEdge) != 0) faceOptions.flags |= kShellRefuseSurfaceEdge | kShellRefuseSurfaceFace;
  int done = 0;
  int didSwap = 0;
  int code = 0;
  if (shellSize > options->maxRing || force != 0) {
    KernelRef ref(&k);
    for (int op = 1; op <= budget; ++op) {
      if (op >= 2) {
        // The face swap of the previous round changed the tetrahedra around the edge, so the shell
        // is built again without the old seed.
        seedTetra = 0;
        int built = 0;
        code = BuildShell(&built);
        if (code != 0 || built == 0) break;
      }
      if (shellSize <= options->maxRing) {
        int ok = 0;
        code = SwapShell(options, &ok);
        if (code == 0 && ok != 0) {
          ++done;
          didSwap = 1;
        }
        break;
      }
      // Face swaps between two shell tetrahedra, each pair tried once from its lower id.
      if (m.tetraMarks == nullptr) {
        code = -1;
        break;
      }
      // A fresh stamp each round keeps marks from earlier rounds from passing for membership in
      // the current shell.
      const int stamp = KernelMesh::NewTetraStamp(k);
      const int size = shellTetras->count;
      for (int i = 1; i <= size; ++i) TetraMark(m, shells::ShellTetra(*this, i)) = stamp;
      const int offset = EffectiveSearchMode(*options) == kShellFirstAcceptableFromRandom && size >= 2
                             ? KernelMesh::RandomIndex(k, size)
                             : 0;
      // About budget tetrahedra are expected to be tried per round: budget 10 and size 20 give
      // roughly 0.5. The small term avoids dividing by zero.
      const double probability = budget / (size + 0.001);
      bool swappedFace = false;
      for (int i = 0; i < size && !swappedFace && code == 0; ++i) {
        // ShellTetra counts from 1. With size 5 and offset 3 the visits run 4, 5, 1, 2, 3.
        const int t = shells::ShellTetra(*this, (offset + i) % size + 1);
        if (KernelMesh::RandomAccept(k, probability) == 0) continue;
        for (int f = 1; f <= 4; ++f) {
          const int nb = TetraNeighbours(k.mesh, t)[f - 1];
          // The first test also drops 0, the neighbour across a hull face, before it can index the
          // marks.
          if (nb <= t || TetraMark(m, nb) != stamp) continue;
          int ok = 0;
          code = KernelMesh::SwapTetraFace(&ref, t, f, tagFilter, tetraLabel, &faceOptions, &ok);
          if (code != 0) break;
          if (ok != 0) {
            // One swap makes the shell list stale, so both loops stop here.
            swappedFace = true;
            break;
          }
        }
      }
      if (code != 0 || !swappedFace) break;
      ++done;
    }
  }
  if (count != nullptr) *count = done;
  *swapped = didSwap;
  return code;
}

}  // namespace kyt::kernel
