/*
 * Repairs domains split into several regions, pass by pass. A pass numbers the connected
 * components of live tetrahedra, groups them by label, keeps the largest of each label and hands
 * the others to IdealizeCorruptedComponent, which relabels them and removes triangles. Component
 * numbers and the list of components to give away stay fixed during a pass while labels and
 * triangles change, so another pass is needed to see the outcome.
 */
#include "foundation/topology/corrupted_domains.hpp"

#include <algorithm>
#include <new>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

CorruptedDomainIdealizer::CorruptedDomainIdealizer(Kernel& k) : kernel(&k), seeds(IntList::Create(10)) {
  if (seeds == nullptr) throw std::bad_alloc();
}

CorruptedDomainIdealizer::~CorruptedDomainIdealizer() { IntList::Free(seeds); }

namespace {

// The stored triangle on local face `face` of t: through the face cache when the kernel
// has one, else by the face's vertices.
int TriangleOnFace(Kernel& k, int t, int face) {
  if (KernelMesh::HasTetraFaceCache(k)) return KernelMesh::GetTetraFaceTriangle(k, t, face);
  const int* v = TetraVertices(k.mesh, t);
  int f[3];
  // The table numbers corners from 1, hence the shift into the vertex array.
  for (int i = 0; i < 3; ++i) f[i] = v[kFaceTableB[face][i] - 1];
  return KernelMesh::FindTriangleOfSurfaceVertices(k, f[0], f[1], f[2]);
}

// The components of every region; sizes[c] their tetrahedron counts.
void FindComponents(CorruptedDomainIdealizer& w, std::vector<int>& sizes) {
  Kernel& k = *w.kernel;
  const MeshStore& m = k.mesh;
  // The extra slot lets tetrahedron ids, which start at 1, index directly.
  w.componentOfTetra.assign(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  // Entry 0 stands for no component, so the first component gets number 1.
  sizes.assign(1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || w.componentOfTetra[t] != 0) continue;
    const int c = static_cast<int>(sizes.size());
    sizes.push_back(0);
    IntList::Clear(w.seeds);
    if (IntList::Append(w.seeds, t) == 0) throw std::bad_alloc();
    // The list goes in holding only t and comes back holding its region, which the loop below then
    // numbers.
    CheckLegacyError(k, KernelMesh::GrowTetraRegion(k, w.seeds));
    for (int i = 1; i <= w.seeds->count; ++i) {
      w.componentOfTetra[IntList::At(w.seeds, i)] = c;
      ++sizes[c];
    }
  }
}

// The components of key entry e of the multimap, slot by slot, each chain in order.
std::vector<int> ValuesOf(const MultiMap& map, int e) {
  std::vector<int> out;
  for (int slot = 0; slot < map.rowWidth; ++slot) {
    // Each entry owns rowWidth chain heads, and 0 ends a chain. With rowWidth 4, entry 3 reads
    // rows 8 to 11.
    for (int v = map.rows[(e - 1) * map.rowWidth + slot]; v != 0; v = map.valueNext[v]) out.push_back(map.values[v]);
  }
  return out;
}

}  // namespace

template <class Traits>
void SingleKernel<Traits>::IdealizeCorruptedDomains(CorruptedDomainIdealizer& w) {
  Kernel& k = *w.kernel;
  // The largest size_t value, which no count reaches, so the first pass cannot look like a stall.
  std::size_t previous = static_cast<std::size_t>(-1);
  for (;;) {
    Log(k, 1, "Idealizing corrupted domains ...");
    std::vector<int> sizes;
    FindComponents(w, sizes);
    const MeshStore& m = k.mesh;
    const int domains = static_cast<int>(k.topology.topoDomains.size());
    MultiMap byDomain(domains / 5 + 1, domains / 5 + 1, 10, 10);
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!IsLiveTetra(m, t)) continue;
      const int d = TetraDomain(m, t);
      const int c = w.componentOfTetra[t];
      // Runs once per tetrahedron, so the size test below counts components only if the map keeps
      // a repeated pair once.
      if (d >= 1 && d <= domains && c != 0) MultiMap::Insert(byDomain, d, c);
    }
    CorruptedComponents corrupted;
    for (int e = 1; e <= byDomain.count; ++e) {
      std::vector<int> components = ValuesOf(byDomain, e);
      if (components.size() <= 1) continue;
      const int d = byDomain.keys[e];
      KernelMesh::LogTextIntTextIntText2(k, 1, "  corrupted topo domain : ", d, " (",
                                         static_cast<int>(components.size()), ")");
      // Largest first; equal sizes keep the lower component id.
      std::stable_sort(components.begin(), components.end());
      // Stability carries the id order of the first sort through ties: components 2, 5 and 8 with
      // 40, 90 and 40 tetrahedra become 5, 2, 8.
      std::stable_sort(components.begin(), components.end(),
                       [&](int a, int b) { return sizes[static_cast<std::size_t>(a)] > sizes[static_cast<std::size_t>(b)]; });
      // Starts at 1 because the component in front keeps the label.
      for (std::size_t i = 1; i < components.size(); ++i) {
        corrupted.order.emplace_back(components[i], d);
        corrupted.domainOf[components[i]] = d;
      }
    }
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!IsLiveTetra(m, t)) continue;
      const int c = w.componentOfTetra[t];
      if (!corrupted.Has(c)) continue;
      corrupted.tetras[c].insert(t);
      corrupted.tetraList[c].push_back(t);
    }
    const std::size_t count = corrupted.order.size();
    if (count == 0) return;
    KernelMesh::LogTextSize(k, 1, "  number of corrupted components : ", count);
    for (const auto& [c, d] : corrupted.order) IdealizeCorruptedComponent(c, d, corrupted, w, k);
    // Ends the loop when a pass brings no progress, as with components that have no usable
    // neighbour. Counts of 5, 2 and 2 stop after the third pass, whose components have been
    // processed by then.
    if (count == previous) return;
    previous = count;
  }
}

template <class Traits>
void SingleKernel<Traits>::IdealizeCorruptedComponent(int c, int d, const CorruptedComponents& corrupted,
                                                      CorruptedDomainIdealizer& w, SingleKernel& k) {
  MeshStore& m = k.mesh;
  const std::vector<int>& tetras = corrupted.tetraList.at(c);
  std::vector<std::pair<int, std::size_t>> counts;  // label, faces toward it, in first-met order
  for (const int t : tetras) {
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      // Skips the outer boundary, faces inside the component, and neighbours in other corrupted
      // components, whose labels are themselves due to change in this pass.
      if (n == 0 || w.componentOfTetra[n] == c || corrupted.Has(w.componentOfTetra[n])) continue;
      const int label = TetraDomain(m, n);
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == label; });
      if (it == counts.end()) {
        counts.emplace_back(label, 1);
      } else {
        ++it->second;
      }
    }
  }
  // Nothing but boundary or corrupted neighbours: the component keeps its label for now, and a
  // later pass may find a settled neighbour.
  if (counts.empty()) return;
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    // The strict comparison leaves a tie with the label met first: counts 12, 30 and 30 choose the
    // second.
    if (it->second > best->second) best = it;
  }
  // This can be d itself, when the component meets the kept region across stored triangles. The
  // labels then stay, and removing those triangles joins the two.
  const int e = best->first;
  KernelMesh::LogTextIntTextIntTextSizeTextIntTextInt(k, 1, "Idealizing corrupted domain [", d, ", ", c, "] (",
                                                      counts.size(), ") (seen ", static_cast<int>(best->second),
                                                      ") within domain ", e);
  for (const int t : tetras) {
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      // Tested by label, not by component, so it also matches tetrahedra of this component already
      // relabelled in this loop; a stored triangle between two of them goes too.
      if (n == 0 || TetraDomain(m, n) != e) continue;
      if (const int tri = TriangleOnFace(k, t, face); tri != 0) CheckLegacyError(k, KernelMesh::RemoveTriangle(k, tri));
    }
    TetraDomain(m, t) = e;
  }
}

// The template bodies live in this source file, so a kernel with other traits needs its own
// instantiations here to link.
template void SingleKernel<DefaultKernelTraits>::IdealizeCorruptedDomains(CorruptedDomainIdealizer&);
template void SingleKernel<DefaultKernelTraits>::IdealizeCorruptedComponent(int, int, const CorruptedComponents&,
                                                                            CorruptedDomainIdealizer&, SingleKernel&);

}  // namespace kyt::kernel
