#pragma once
// The master kernel: a kernel plus everything that ties kernel entities to the caller's
// entities. Every handle of the bridge comes from its one counter, incremented before use,
// so the first handle is 1; bodies, meshes, tags, indices, implicit domains and kernel
// entities share that one sequence, which no reset rewinds. Worker kernels are plain forks
// of the master without these members, so every import, lookup and report runs here, on
// process 1. Nothing here is locked: the tables are written between runs on the caller's
// thread and read on process 1 during a run.
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "bridge/host_entities.hpp"
#include "bridge/library_mesh_conversion.hpp"
#include "bridge/registries.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

class Bridge : public Kernel {
 public:
  Bridge() = default;
  // Deletes the meshing library's CAD object before the callback records it points to.
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  int NextHandle() { return ++handleCounter; }

  // --- handles of kernel entities, given on first request and kept as the entity's
  // tracking id in the kernel's handle vectors (0: none yet)
  // The handle of kernel vertex `v`; KernelException "Invalid kernel vertex index" (and no
  // handle drawn) unless 1 <= v <= the vertex count, since the id often comes straight
  // from the caller.
  int GetVertexHandle(int v);
  // The handle of kernel element `index`, numbered edges first, then triangles, then
  // tetrahedra (1-based over the three counts of the mesh). 0 for an index outside 1 ..
  // the sum of the three counts; never throws.
  int GetElementHandle(int index);
  // The handle of an input vertex or element of an imported mesh. The handle is drawn and
  // registered for (index, mesh) before the frame says what the index became, so a frame
  // lookup that fails leaves it registered and a later request returns it. The kernel
  // vertex, edge or triangle that the index became carries the same handle; an input
  // tetrahedron's does not, since the volume import replaces those tetrahedra.
  int GetVertexIndexHandle(QORIMshMesh* input, QORMshVertexIndex index);
  int GetElementIndexHandle(QORIMshMesh* input, QORMshElementIndex index);
  // KernelException "Mesh is not associated to an existing frame" when the mesh has none.
  const Frame& FrameOfMesh(QORIMshMesh* input) const;

  // --- lookups beside the registries'
  // The 1-based position of `key` in the kernel's imported-tag table, 0 when absent.
  int FindImportedTagIndex(std::uint32_t key) const;
  // The polyhedral cell imported under a handle; BridgeException "Handle not imported as
  // QORPolyVertex" (QORPolyEdge, QORPolyFace, QORPolyVolume) for any other handle.
  QORPolyVertex* GetPolyVertexOfHandle(Handle<int> handle) const;
  QORPolyEdge* GetPolyEdgeOfHandle(Handle<int> handle) const;
  QORPolyFace* GetPolyFaceOfHandle(Handle<int> handle) const;
  QORPolyVolume* GetPolyVolumeOfHandle(Handle<int> handle) const;
  // The body or polyhedral body imported under a handle; BridgeException "Handle not
  // imported as QORBody" (QORPolyBody) for a handle absent or bound to null.
  QORBody* GetBodyOfHandle(Handle<int> handle) const;
  QORPolyBody* GetPolyBodyOfHandle(Handle<int> handle) const;
  // The exact entity imported under a handle; BridgeException "Handle not imported as
  // QORVolume" (QORFace, QOREdge, QORVertex) for a handle absent or bound to null.
  QORVolume* GetVolumeOfHandle(Handle<int> handle) const;
  QORFace* GetFaceOfHandle(Handle<int> handle) const;
  QOREdge* GetEdgeOfHandle(Handle<int> handle) const;
  QORVertex* GetVertexOfHandle(Handle<int> handle) const;

  // --- the bodies an entity belongs to, walked lazily over the registry's parent
  // relations (bridge/body_generators.cpp): a volume's bodies; a face's through each of
  // its volumes, then the bodies holding it outside any volume; an edge's through each
  // of its faces. A body reached along several paths comes once per path. A null parent
  // met on the way throws BridgeException "corrupted bridge" at that resume. The bridge
  // must outlive the generator and keep its registry unchanged while it runs.
  Generator<QORBody*> BodiesOfVolume(QORVolume* volume) const;
  Generator<QORBody*> BodiesOfFace(QORFace* face) const;
  Generator<QORBody*> BodiesOfEdge(QOREdge* edge) const;
  // Yields nothing: the entities that belong to no exact body.
  static Generator<QORBody*> NoBodies(const void* entity);

  // --- association reports (bridge/association_reports.cpp): tell the caller, once per
  // handle, which of its entities a handle that the entity reporter named stands for.
  // Handles below 1 are ignored; a handle is remembered in its reported set before its
  // messages go out, so one that fails or names nothing is not tried again. Messages are
  // log messages (severity 0) with the master's process prefix.
  // 8910 for a topological vertex index of a mesh, then that mesh's 8800.
  void ReportTopoVertexAssociation(int h);
  // 8912 for a topological edge index (then the mesh's 8800), or 8921 per body that an
  // exact edge belongs to, along each path to it (then each body's 8801).
  void ReportTopoEdgeAssociation(int h);
  // 8913 / 8922 as above, for a topological face index or an exact face.
  void ReportTopoFaceAssociation(int h);
  // 8800 naming the mesh's import position; 8801 the body's position and persistent tag.
  void ReportMeshAssociation(int h);
  void ReportBodyAssociation(int h);
  // Keep a kernel vertex, edge or triangle handle of the reporter, without a message.
  void GatherVertex(int h);
  void GatherEdge(int h);
  void GatherTriangle(int h);

  // Forgets the imports before the next run: the constraint lists, the mesh registry and
  // frames, the meshing library's CAD object and context (both null afterwards; the next
  // body import makes new ones), the CAD registry with its callback records, the
  // polyhedral registry, the body and polyhedral-body frames and the report sets. Keeps
  // the handle counter, the implicit-domain tables, the gathered sets and the discrete
  // faces gathered for the debug dump. No run may be in progress.
  void ClearImports();

  // Whether an exact body, or any input (a body, a mesh or a polyhedral body), has been
  // imported: its import made a frame (bridge/import_predicates.cpp).
  bool HasImportedBodies() const;
  bool HasImports() const;

  // The frame of an imported body, mesh or polyhedral body, made empty when it has none.
  Frame& GetImportFrame(QORBody* body);
  Frame& GetImportFrame(QORIMshMesh* mesh);
  Frame& GetImportFrame(QORPolyBody* body);

  // --- the CAD description: every face, edge, isolated vertex and wire of an imported
  // body is registered under a handle, gets its topology record (tagged with the body's
  // handle) and is described to the meshing library's CAD object (`tarnveltCad`) with that
  // handle as id and tag. Exact entities are given as evaluation callbacks on the host
  // geometry, discrete ones as meshes and vertex numbers. Failures throw and keep what was
  // done before them: std::bad_alloc when a library creator answers null, an empty
  // BaseException for a refused library call or a missing host object.
  //
  // A face of `volume` (null for a free face of `body`) seen with `orientation`; a face
  // already described (the second volume of a shared face) only gains its association.
  void DescribeFace(QORFace* face, std::int16_t orientation, QORBody* body, QORVolume* volume);
  // An edge of `face`, described as `libraryFace` of it; `faceVertices` numbers the
  // library mesh of a discrete face (empty for an exact one).
  void DescribeEdge(QOREdge* edge, QORFace* face, QORBody* body, tarnvelt_cad_face_t* libraryFace,
                    const FaceVertexMap& faceVertices);
  // An isolated vertex of `face`.
  void DescribePoint(QORVertex* vertex, QORFace* face, QORBody* body, tarnvelt_cad_face_t* libraryFace,
                     const FaceVertexMap& faceVertices);
  // The edges of a wire (a domain of dimension 1) as library wires.
  void DescribeWire(QORDomain* wire, QORBody* body);
  // Appends a discrete face's mesh to the debug surface below, its triangles tagged `face`.
  void GatherDiscreteFace(const QORPolySurface* mesh, Handle<int> face);
  bool IsVertexRegistered(QORVertex* vertex) const { return cad.vertexHandles.contains(vertex); }

  // Members are reached by name, like the kernel's own records (`params`, `mesh`, ...).
  int handleCounter = 0;  // the last handle given
  TagDomainTable tagDomains;
  FaceDomainTable faceDomains;
  PolyFaceDomainTable polyFaceDomains;
  CadRegistry cad{this};
  PolyRegistry poly{this};
  // Not `mesh`: that name is the kernel's store.
  MeshRegistry meshRegistry{this};
  std::map<QORIMshMesh*, Frame> meshFrames;
  std::map<QORBody*, Frame> bodyFrames;
  std::map<QORPolyBody*, Frame> polyBodyFrames;
  // Handles whose association report was already sent.
  std::unordered_set<Handle<int>> reportedMeshes;
  std::unordered_set<Handle<int>> reportedBodies;
  std::unordered_set<Handle<int>> reportedTopoFaces;
  std::unordered_set<Handle<int>> reportedTopoEdges;
  std::unordered_set<Handle<int>> reportedTopoVertices;
  // Kernel vertex, edge and triangle handles gathered from every process by the reporter.
  std::unordered_set<Handle<int>> gatheredVertices;
  std::unordered_set<Handle<int>> gatheredEdges;
  std::unordered_set<Handle<int>> gatheredTriangles;
  // The discrete faces gathered for the debug dump of the CAD description, in debug mode:
  // vertex positions (x, y, z each), triangles as three polyhedral vertex indices shifted
  // by the number of positions gathered before their face, and one face handle per
  // triangle. Never cleared, so each dump holds the discrete faces of every import.
  std::vector<double> discreteFacePoints;
  std::vector<int> discreteFaceTriangles;
  std::vector<int> discreteFaceTags;
};

}  // namespace kyt::kernel
