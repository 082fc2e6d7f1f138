/*
 * Turns Gamma files into host meshes and back. Reading loads the whole file into a GammaMesh, then
 * adds its vertices and its elements, kind by kind, to a new mesh. On the way out the
 * WriteGammaMesh overloads end in Write, which lets a ContainerSource check the containers and
 * then serve as the stream writer's source. Check must run before the walks, because it fills the
 * vertex numbers, the counts per kind and the order flag that they read.
 */
#include "host/gamma/gamma_mesh.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "host/gamma/vertex_numbers.h"
#include "host/mesh/container_walk.h"
#include "host/mesh/status.h"
#include "host/tarnvelt/gamma_reader.h"
#include "host/tarnvelt/gamma_stream.h"
#include "host/tarnvelt/tarnvelt.h"

namespace {

using tarnvelt_gamma::kGammaKindCount;

// The host type code of each Gamma element kind, in the reader's kind order.
constexpr std::array<std::int32_t, kGammaKindCount> kTypeOfKind = {1, 3, 5, 7, 13, 11, 9};

// The writer's kind (the reader's order) of a host type code, quadratic codes with their
// linear kind; -1 for none.
int KindOfType(std::int32_t type) {
  // Inverse of kTypeOfKind, indexed by type code: types 9 and 10 both give kind 6, 13 and 14 kind
  // 4. Type 0 and codes outside 0 to 14 give -1.
  constexpr int kKinds[15] = {-1, 0, 0, 1, 1, 2, 2, 3, 3, 6, 6, 5, 5, 4, 4};
  return type >= 0 && type <= 14 ? kKinds[type] : -1;
}

// Lets a unique_ptr give up its reference through Release instead of deleting the object.
struct Releaser {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

int StatusOf(int tarnveltStatus) {
  return tarnveltStatus == TARNVELT_STATUS_OUT_OF_MEMORY ? QOR_E_OUTOFMEMORY : QOR_E_FAIL;
}

}  // namespace

QORMshMesh* ReadGammaMesh(const std::string& path) {
  const tarnvelt_gamma::GammaMesh g = tarnvelt_gamma::ReadGammaFile(path);
  std::unique_ptr<QORMshMesh, Releaser> mesh(new QORMshMesh);
  const int dimension = g.dimension;
  // The loop below reads c[0] for each vertex, so a dimension under 1 or too few coordinates must
  // be refused first. A file without vertices passes whatever its dimension.
  if (g.VertexCount() > 0 &&
      (dimension < 1 || g.coordinates.size() < static_cast<std::size_t>(dimension) * g.VertexCount())) {
    throw tarnvelt_gamma::GammaMeshError("Gamma mesh " + path + ": vertices without a dimension");
  }
  for (int v = 0; v < g.VertexCount(); ++v) {
    const double* c = g.coordinates.data() + static_cast<std::size_t>(dimension) * v;
    // Numbering from 1 lets the vertex numbers in the file's elements go to AddElement unshifted.
    mesh->AddVertex(QORMshVertexIndex(v + 1), c[0], dimension > 1 ? c[1] : 0.0, dimension > 2 ? c[2] : 0.0);
  }
  // Runs on across the kinds: with 2 edges and 3 triangles, the edges get 1 and 2 and the
  // triangles 3 to 5.
  std::int32_t index = 0;
  std::vector<std::int32_t> ids;
  for (int kind = 0; kind < kGammaKindCount; ++kind) {
    const tarnvelt_gamma::GammaElements& block = g.elements[kind];
    const int width = tarnvelt_gamma::kGammaKinds[kind].verticesPerElement;
    for (int e = 0; e < block.Count(); ++e) {
      ids.assign(block.vertices.begin() + static_cast<std::ptrdiff_t>(width) * e,
                 block.vertices.begin() + static_cast<std::ptrdiff_t>(width) * (e + 1));
      mesh->AddElement(QORMshElementIndex(++index), kTypeOfKind[kind], static_cast<QORMshTag>(block.refs[e]), ids);
    }
  }
  return mesh.release();
}

namespace {

// A host mesh's containers handed to the Gamma writer: the elements are checked and counted
// by kind once, then walked again as the file is written (once when the container gives the
// kinds in file order, else once per kind present).
class ContainerSource final : public tarnvelt_gamma::GammaSource {
 public:
  // A null container stands for an empty one.
  ContainerSource(const QORMshVerticesContainer* vertices, const QORMshElementsContainer* elements,
                  const GammaElementTag& tagOf)
      : vertices_(vertices), elements_(elements), tagOf_(tagOf) {}

  // Everything is read and checked first, so that a refused mesh writes nothing: false for
  // a broken container, an element of no kind, or one naming a vertex the vertex container
  // does not hold.
  bool Check() {
    // Without a vertex container numbers_ stays empty, so the first element vertex looked up fails
    // the check.
    if (vertices_ != nullptr && !numbers_.Read(*vertices_)) return false;
    if (elements_ == nullptr) return true;
    bool valid = true;
    int last = -1;
    const bool ok = QORMshWalkContainer(*elements_, [&](QORMshElementIndex, const QORMshElement& e) {
      const int kind = KindOfType(e.type);
      // The visitor returns nothing and so cannot end the walk; once an element is refused, the
      // rest are passed over.
      if (kind < 0 || !valid) {
        valid = false;
        return;
      }
      const int corners = e.VertexCount();
      for (int i = 0; i < corners; ++i) {
        if (numbers_.Of(e.vertices[i]) == 0) {
          valid = false;
          return;
        }
      }
      ++counts_[kind];
      // Kinds 0, 1, 1, 3 keep the flag, 1 then 0 clears it. The order is that of kinds, not type
      // codes: a pyramid (13) comes before a hexahedron (9).
      inOrder_ = inOrder_ && kind >= last;
      last = kind;
    });
    return ok && valid;
  }

  int VertexCount() const override { return numbers_.Count(); }
  void WalkVertices(const VertexSink& sink) const override {
    if (vertices_ == nullptr) return;
    if (!QORMshWalkContainer(*vertices_, [&](QORMshVertexIndex, const QORMshVertex& v) { sink(v.coordinates, v.tag); })) {
      throw std::runtime_error("the vertex container changed while it was written");
    }
  }
  int ElementCount(int kind) const override { return counts_[kind]; }
  void WalkElements(const ElementSink& sink) const override {
    if (elements_ == nullptr) return;
    for (int kind = 0; kind < kGammaKindCount; ++kind) {
      // In file order one unfiltered walk hands over everything, and the return after it leaves
      // the loop in its first pass. Otherwise each kind present gets a walk of its own that skips
      // the others.
      if (!inOrder_ && counts_[kind] == 0) continue;
      const bool ok = QORMshWalkContainer(*elements_, [&](QORMshElementIndex index, const QORMshElement& e) {
        const int k = KindOfType(e.type);
        if (!inOrder_ && k != kind) return;
        const int corners = QORMshElementCornerCount(e.type);
        std::array<int, 8> ids{};
        for (int i = 0; i < corners && i < 8; ++i) ids[i] = numbers_.Of(e.vertices[i]);
        // Corners 4, 7, 9 of a reversed triangle go out as 9, 7, 4. Only the used part of ids is
        // turned, so the zeros behind it stay behind.
        if ((k == 1 || k == 2) && e.GetOrientation() == QORMshElement::kReversed) {
          std::reverse(ids.begin(), ids.begin() + corners);
        }
        sink(k, ids.data(), tagOf_ ? tagOf_(index.Value(), e) : e.tag);
      });
      if (!ok) throw std::runtime_error("the element container changed while it was written");
      if (inOrder_) return;
    }
  }

 private:
  const QORMshVerticesContainer* vertices_;
  const QORMshElementsContainer* elements_;
  // Held by reference, so the caller's function must outlive the source.
  const GammaElementTag& tagOf_;
  host_gamma::VertexNumbers numbers_;
  std::array<int, kGammaKindCount> counts_{};
  bool inOrder_ = true;
};

int Write(const QORMshVerticesContainer* vertices, const QORMshElementsContainer* elements, const std::string& path,
          const GammaElementTag& tagOf) {
  try {
    ContainerSource source(vertices, elements, tagOf);
    if (!source.Check()) return QOR_E_FAIL;
    const int rc = tarnvelt_gamma::WriteGammaStream(source, path.c_str());
    return rc == TARNVELT_STATUS_OK ? 0 : StatusOf(rc);
  } catch (const std::bad_alloc&) {
    return QOR_E_OUTOFMEMORY;
  } catch (...) {
    return QOR_E_FAIL;
  }
}

}  // namespace

int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path) { return WriteGammaMesh(mesh, path, {}); }

int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path, const GammaElementTag& tagOf) {
  try {
    // The containers are made for this call and released on each way out, exceptions included. The
    // try here also covers their creation, which the one in Write does not.
    const std::unique_ptr<QORMshVerticesContainer, Releaser> vertices(mesh.NewVerticesContainer());
    const std::unique_ptr<QORMshElementsContainer, Releaser> elements(mesh.NewElementsContainer());
    return Write(vertices.get(), elements.get(), path, tagOf);
  } catch (const std::bad_alloc&) {
    return QOR_E_OUTOFMEMORY;
  } catch (...) {
    return QOR_E_FAIL;
  }
}

int WriteGammaMesh(const QORMshVerticesContainer& vertices, const QORMshElementsContainer& elements,
                   const std::string& path, const GammaElementTag& tagOf) {
  return Write(&vertices, &elements, path, tagOf);
}
