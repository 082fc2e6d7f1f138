#pragma once
// Writing a Gamma mesh file, ASCII (.mesh) or binary (.meshb), from any source that hands
// its entities out in file order: nothing is gathered on the way, so a large mesh is
// written with no copy of it.
#include <functional>

namespace tarnvelt_gamma {

// The entities of a mesh to write. Element kinds are numbered in file order: edges,
// triangles, quadrangles, tetrahedra, pyramids, prisms, hexahedra (gamma_reader.h's
// GammaKind). Vertex numbers are 1-based.
class GammaSource {
 public:
  using VertexSink = std::function<void(const double* xyz, int tag)>;
  using ElementSink = std::function<void(int kind, const int* vertices, int tag)>;
  // `element`: the 1-based number of the element among those of its kind.
  using ExtraSink = std::function<void(int element, const int* ids)>;
  // tag, seed kind, seed, side.
  using SubdomainSink = std::function<void(const int* values)>;

  virtual ~GammaSource() = default;

  virtual int VertexCount() const = 0;
  virtual void WalkVertices(const VertexSink& sink) const = 0;
  virtual int ElementCount(int kind) const = 0;
  // Every element: the kinds in file order, each kind's elements in the order written.
  virtual void WalkElements(const ElementSink& sink) const = 0;
  // Extra vertices (the kind's extra-vertex count of ids per element) and subdomains: none
  // unless a source has them.
  virtual int ExtraCount(int /*kind*/) const { return 0; }
  virtual void WalkExtras(int /*kind*/, const ExtraSink& /*sink*/) const {}
  virtual int SubdomainCount() const { return 0; }
  virtual void WalkSubdomains(const SubdomainSink& /*sink*/) const {}
};

// Writes `source` to `path`, the form following the extension. A file that already exists
// is replaced in one step once the new one is whole; a write that fails leaves no new file.
// Returns a tarnvelt status: TARNVELT_STATUS_BAD_ARGUMENT for another extension,
// TARNVELT_STATUS_IO_ERROR when the file cannot be written or the source hands out other
// entities than its counts announce (kinds out of order included).
int WriteGammaStream(const GammaSource& source, const char* path);

}  // namespace tarnvelt_gamma
