#pragma once
// The topology records of a kernel: volumes, domains, faces, edges and vertices. Mesh
// entities point to them by 1-based id (record i is element i - 1 of its vector; 0 means
// none). A record may be composite: its parts are records of the same vector, so merging
// two faces or two edges makes a parent record instead of rewriting the mesh. The parts
// graph has no cycle; the recursive predicates walk it without a visited set.
//
// Records are never removed, so ids stay stable for the life of the kernel. Records are
// plain values: copying a TopoModel copies the whole topology (parts included).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/containers/id_hashes.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KeyTable1;
struct SurfaceTopologyRun;

// Indices of the flag bytes of a TopoRecord, which depend on the kind of record.
enum TopoDomainFlag : int {
  kDomainInfinite = 0,
  kDomainImplicit = 1,
  kDomainArtificial = 2,
  kDomainWrapped = 3,
  kDomainGapFill = 4,
  kDomainToWrap = 5,
};
enum TopoFaceFlag : int { kFaceIncomplete = 0, kFaceImplicit = 1, kFaceArtificial = 2 };
enum TopoEdgeFlag : int { kTopoEdgeArtificial = 0 };
inline constexpr int kTopoFlagCount = 6;

// Records of domains, faces and edges.
struct TopoRecord {
  int originalId = 0;  // id of the input entity (> 0: original); 0 for kernel-made records
  int ref = 0;         // 1-based index into the imported-tag table; 0 = none
  bool inserted = false;
  bool toKeep = false;
  std::vector<int> parts;  // child records of the same kind, in the order given
  int tag = 0;
  std::uint8_t flags[kTopoFlagCount] = {};  // by kind, see the enums above
};

struct TopoVertexRecord {
  int originalId = 0;
  int ref = 0;
  bool inserted = false;
  bool toKeep = false;
  std::vector<int> parts;
  int tag = 0;
};

struct TopoVolumeRecord {
  int originalId = 0;
  int ref = 0;
  bool inserted = false;
  bool toKeep = false;
  std::vector<int> parts;
};

// What a domain-constraint source yields: the domain's original id, the (face id,
// orientation) pairs bounding it (orientation 1 or -1: the side of the face the domain
// lies on) and the three flags the domain record receives as toKeep, toWrap, artificial.
struct DomainConstraintRecord {
  struct FaceSide {
    int face;
    int orientation;
  };
  int domainId = 0;
  std::vector<FaceSide> faces;
  bool keep = false;
  bool wrap = false;
  bool artificial = false;
};

// Key of a (face id, orientation) pair in the side maps of the domain-constraint import.
struct FaceSideHash {
  std::size_t operator()(const std::pair<int, int>& p) const noexcept {
    return std::hash<long long>()((static_cast<long long>(p.first) << 2) ^ (p.second + 1));
  }
};
using TopoIdMap = std::unordered_map<int, int>;
using FaceSideMap = std::unordered_map<std::pair<int, int>, int, FaceSideHash>;

// The topology mapping: the caller's topology ids (the original ids, which are bridge
// handles) to the kernel's records, every record to the inserted records above it (the
// roots, itself included when inserted; each pair once), and every record to the live
// kernel entities carrying it directly (tables filled in ascending id order; tetrahedra in
// TETRA mode only). Computed once before results are read from the kernel and kept until
// released (the steps that change the mesh, the reset and sleep tasks). `done` is clear
// while the maps are absent.
struct TopologyMapping {
  bool done = false;
  // (record, root) pairs, each once: every record of an inserted record's part tree, the
  // inserted record itself included, has that record among its roots.
  std::unordered_multimap<int, int> domainRoots;
  std::unordered_multimap<int, int> faceRoots;
  std::unordered_multimap<int, int> edgeRoots;
  std::unordered_multimap<int, int> vertexRoots;
  // Record -> the live kernel entities that carry it directly, in ascending id: tetrahedra
  // by domain label (TETRA mode only), triangles by topo face, edges by topo edge, vertices
  // by topo vertex. Once the domains (the surface topology, for the three others) are
  // consolidated, only inserted records have a set.
  std::unordered_map<int, std::vector<int>> domainTetras;
  std::unordered_map<int, std::vector<int>> faceTriangles;
  std::unordered_map<int, std::vector<int>> edgeEdges;
  std::unordered_map<int, std::vector<int>> vertexVertices;
  TopoIdMap domainByOriginalId;  // original id -> first domain record carrying it
  TopoIdMap faceByOriginalId;
  TopoIdMap edgeByOriginalId;
  TopoIdMap vertexByOriginalId;
  // The (record, root) pairs of `edgeRoots`, while a computation runs (emptied after the
  // roots passes).
  std::unordered_set<std::pair<int, int>, IntPairHash> edgeRootPairs;
};

// The tracker mapping: the handle of a tracked input entity (the kernel's tracking
// vectors) to the 1-based number of the live kernel vertex, edge or triangle carrying it
// now; a later entity of the same handle wins.
struct TrackerMapping {
  bool done = false;
  std::unordered_map<int, int> vertexByImportIndex;
  std::unordered_map<int, int> edgeByImportIndex;
  std::unordered_map<int, int> triangleByImportIndex;
  std::unordered_map<int, int> tetraByImportIndex;
};

// The kernel's topology state, and the routines over it (each takes the kernel first).
// Record ids handed to the predicates and adders must name existing records; only the
// routines called "Is...Index", the accessors and the mesh-entity queries check them.
struct TopoModel {
  std::vector<TopoVolumeRecord> topoVolumes;
  std::vector<TopoRecord> topoDomains;
  std::vector<TopoRecord> topoFaces;
  std::vector<TopoRecord> topoEdges;
  std::vector<TopoVertexRecord> topoVertices;

  // Box topology, made once by CreateBoxTopology: the infinite domain, the implicit and
  // the artificial box face, and the artificial ("infinite") box edge.
  int infiniteDomain = 0;
  int boxImplicitFace = 0;
  int boxArtificialFace = 0;
  int boxEdge = 0;
  bool boxTopologyCreated = false;

  // Set by the consolidation that computes the state, cleared by the invalidations.
  bool surfaceTopologyValid = false;
  bool toKeepTopologyValid = false;

  // Composite records of merged entities (composite_records.hpp), per kind: the part set
  // that the atom collectors fill (emptied by each user) and the record made for each set
  // of atoms.
  using CompositeMap = std::unordered_map<std::unordered_set<int>, int, IntSetHash, IntSetEqual>;
  std::unordered_set<int> edgeParts;
  std::unordered_set<int> faceParts;
  std::unordered_set<int> vertexParts;
  CompositeMap edgeComposites;
  CompositeMap faceComposites;
  CompositeMap vertexComposites;

  // Built on demand, see the two structs above; a new kernel (a fork included) starts
  // without them.
  TopologyMapping mapping;
  TrackerMapping tracker;

  // --- record access: null for an id outside 1..size.
  static TopoRecord* Domain(Kernel& k, int d);
  static TopoRecord* Face(Kernel& k, int f);
  static TopoRecord* Edge(Kernel& k, int e);
  static TopoVertexRecord* Vertex(Kernel& k, int v);
  static const TopoRecord* Domain(const Kernel& k, int d);
  static const TopoRecord* Face(const Kernel& k, int f);
  static const TopoRecord* Edge(const Kernel& k, int e);

  // --- index checks: 1 <= id <= number of records of the kind (false for 0 and below).
  static bool IsValidTopoDomainIndex(const Kernel& k, int d);
  static bool IsValidTopoFaceIndex(const Kernel& k, int f);
  static bool IsValidTopoEdgeIndex(const Kernel& k, int e);
  static bool IsValidTopoVertexIndex(const Kernel& k, int v);

  // --- adders: each appends one record and returns its id. Flags not named are clear,
  // `inserted` is clear. Original ids and tags come by pointer (null reads as 0), lists
  // as pointer and count. Memory exhaustion surfaces as std::bad_alloc.
  static int NewTopoDomain(Kernel& k, const int* originalId, const int* tag, bool toKeep, bool toWrap,
                           bool artificial);
  static int NewTopoDomainWithRef(Kernel& k, const int* originalId, const int* tag, int ref, bool toKeep,
                                  bool toWrap);
  static int NewImplicitTopoDomain(Kernel& k, const int* originalId, bool toKeep, bool toWrap, bool artificial);
  static int NewImplicitTopoDomainWithRef(Kernel& k, const int* originalId, int ref, bool toKeep, bool toWrap);
  static int NewEmptyTopoDomain(Kernel& k);  // toKeep and implicit set
  // Parent domains start with toKeep clear: their parts answer it.
  static int NewParentDomain(Kernel& k, int d);
  static int NewParentDomainOfParts(Kernel& k, const int* parts, int n);

  // Faces, edges and vertices start with toKeep set, parents included. A parent of one
  // record takes that record's ref; a parent of several has ref 0.
  static int NewTopoFace(Kernel& k, const int* originalId, const int* tag);
  static int NewTopoFaceWithRef(Kernel& k, const int* originalId, const int* tag, int ref);
  static int NewEmptyTopoFace(Kernel& k);
  static int NewParentTopoFace(Kernel& k, int f);
  static int NewParentTopoFaceOfTwo(Kernel& k, int a, int b);
  static int NewParentTopoFaceOfParts(Kernel& k, const int* parts, int n);

  static int NewTopoEdge(Kernel& k, const int* originalId, const int* tag);
  static int NewTopoEdgeWithRef(Kernel& k, const int* originalId, const int* tag, int ref);
  static int NewEmptyTopoEdge(Kernel& k);
  static int NewParentTopoEdge(Kernel& k, int e);
  static int NewParentTopoEdgeOfParts(Kernel& k, const int* parts, int n);

  static int NewTopoVertex(Kernel& k, const int* originalId, const int* tag);
  static int NewTopoVertexWithRef(Kernel& k, const int* originalId, const int* tag, int ref);
  static int NewEmptyTopoVertex(Kernel& k);
  static int NewParentTopoVertex(Kernel& k, int v);
  static int NewParentTopoVertexOfParts(Kernel& k, const int* parts, int n);

  static int NewTopoVolume(Kernel& k, const int* originalId);

  // --- flag predicates. "Recursive": the record's own flag (or
  // originalId > 0), else the predicate on any part, tried in order. Id 0 ("none"), a
  // negative id or one past the table answers false (and counts no parts) unread.
  static bool IsDomainInfinite(const Kernel& k, int d);    // recursive
  static bool IsDomainImplicit(const Kernel& k, int d);    // recursive
  static bool IsDomainArtificial(const Kernel& k, int d);  // recursive
  static bool IsDomainGapFill(const Kernel& k, int d);     // recursive
  static bool IsDomainToKeep(const Kernel& k, int d);      // recursive
  static bool IsDomainToWrap(const Kernel& k, int d);      // recursive
  static bool IsDomainOriginal(const Kernel& k, int d);    // recursive
  static bool IsDomainWrapped(const Kernel& k, int d);     // own flag only
  static bool GetDomainGapFillFlag(const Kernel& k, int d);  // own flag only
  // Without parts: the own `artificial` flag; with parts: every part all-artificial (the
  // own flag is then not looked at).
  static bool IsDomainAllArtificial(const Kernel& k, int d);
  static bool IsTopoFaceIncomplete(const Kernel& k, int f);  // recursive
  static bool IsTopoFaceImplicit(const Kernel& k, int f);    // recursive
  static bool IsTopoFaceArtificial(const Kernel& k, int f);  // recursive
  static bool IsTopoFaceOriginal(const Kernel& k, int f);    // recursive
  static bool IsTopoEdgeArtificial(const Kernel& k, int e);  // recursive
  // The box edge is the artificial edge, so "infinite" and "artificial" are one flag.
  static bool IsTopoEdgeInfinite(const Kernel& k, int e) { return IsTopoEdgeArtificial(k, e); }
  static bool IsTopoEdgeOriginal(const Kernel& k, int e);    // recursive
  static bool IsTopoVertexOriginal(const Kernel& k, int v);  // recursive

  // --- tags, containment, composition.
  // The record's tag equals *tag, or recursively one of its parts has it.
  static bool DomainHasTag(const Kernel& k, int d, const int* tag);
  static bool TopoFaceHasTag(const Kernel& k, int f, const int* tag);
  static bool TopoEdgeHasTag(const Kernel& k, int e, const int* tag);
  static bool TopoVertexHasTag(const Kernel& k, int v, const int* tag);
  // a = b, or one of a's parts contains b.
  static bool DomainContains(const Kernel& k, int a, int b);
  static bool TopoFaceContains(const Kernel& k, int a, int b);
  static bool TopoEdgeContains(const Kernel& k, int a, int b);
  static bool TopoVertexContains(const Kernel& k, int a, int b);
  // Follows single-part chains: true at the first record with more than one part, false
  // when the chain ends at a record without parts.
  static bool IsTopoFaceComposite(const Kernel& k, int f);
  static bool IsTopoEdgeComposite(const Kernel& k, int e);
  static bool IsTopoVertexComposite(const Kernel& k, int v);
  // The atoms of record r (the top of every single-part chain below its branching
  // points, r itself when it has no branching below it) inserted into the part set of the
  // kind (topo_walks.cpp).
  static void CollectTopoEdgeAtoms(Kernel& k, int r);
  static void CollectTopoFaceAtoms(Kernel& k, int r);
  static void CollectTopoVertexAtoms(Kernel& k, int r);
  // The mapping walks (topo_walks.cpp): (r, v) into the kind's roots map of the
  // mapping unless there, then every part of r with the same v, depth first in stored
  // order. The edge walk keeps the pairs it added in the mapping's scratch set.
  static void MapDomainSubtree(Kernel& k, int r, int v);
  static void MapTopoFaceSubtree(Kernel& k, int r, int v);
  static void MapTopoEdgeSubtree(Kernel& k, int r, int v);
  static void MapTopoVertexSubtree(Kernel& k, int r, int v);
  // The pair walks: (r, g) into `pairs` when g is a key of `keys` and the pair is absent,
  // then every part of g with the same root r.
  struct PairWalk {
    const std::unordered_map<int, int>& keys;
    std::unordered_multimap<int, int>& pairs;
    const Kernel& kernel;
  };
  static void PairTopoFaceSubtree(const PairWalk& walk, int g, int r);
  static void PairDomainSubtree(const PairWalk& walk, int g, int r);
  // Records below d, each counted once per path.
  static int CountDomainParts(const Kernel& k, int d);
  // True when some direct part of a is also a direct part of b.
  static bool DomainsSharePart(const Kernel& k, int a, int b);

  // --- id maps: cleared, then originalId -> record id for every original record; the
  // first (lowest) record of a shared originalId wins.
  static void MapTopoDomainIds(const Kernel& k, TopoIdMap& map);
  static void MapTopoFaceIds(const Kernel& k, TopoIdMap& map);
  static void MapTopoEdgeIds(const Kernel& k, TopoIdMap& map);
  static void MapTopoVertexIds(const Kernel& k, TopoIdMap& map);

  // --- the topology mapping and the tracker mapping (topology_mapping.cpp); both are
  // released by the workflow's reset and sleep tasks.
  // Unless computed (then nothing, no log line either): logs "Computing topology mapping
  // ..." and, from empty maps, fills the roots of the inserted records of the four kinds,
  // the entity tables (each reserved to its count from a first pass; tetrahedra in TETRA
  // mode only; a record outside 1..count leaves its entity out) and the original-id maps,
  // then sets `done`. Once the domains (the surface topology, for the three others) are
  // consolidated, a non-inserted record gets no table, and a live entity carrying one
  // throws std::out_of_range; out of memory is std::bad_alloc. After an exception `done`
  // stays clear and the maps hold what was added until the next release or computation.
  static void ComputeTopologyMapping(Kernel& k);
  // The representatives of a record: its roots in ascending id. Without `all`, only the
  // record itself, when it is one of them. Empty for a record the mapping does not know.
  static std::vector<int> DomainRepresentatives(const Kernel& k, int d, bool all);
  static std::vector<int> TopoFaceRepresentatives(const Kernel& k, int f, bool all);
  static std::vector<int> TopoEdgeRepresentatives(const Kernel& k, int e, bool all);
  static std::vector<int> TopoVertexRepresentatives(const Kernel& k, int v, bool all);
  // The entities of every representative of the record, / 4, + 1; 1 without representative.
  // std::out_of_range for a representative without entity set.
  static int MappedTetraCount(const Kernel& k, int d);
  static int MappedTriangleCount(const Kernel& k, int f);
  static int MappedEdgeCount(const Kernel& k, int e);
  // The record mapped to a handle (an original id) by the computed mapping; a handle it
  // does not hold throws KernelException "Cannot find a domain corresponding to this
  // handle" ("... a topo face ...", "... a topo edge ...", "... a topo vertex ...").
  static int DomainOfHandle(const Kernel& k, int handle);
  static int TopoFaceOfHandle(const Kernel& k, int handle);
  static int TopoEdgeOfHandle(const Kernel& k, int handle);
  static int TopoVertexOfHandle(const Kernel& k, int handle);
  // Unless built: logs "Request tracker mapping" at level 1 and maps the positive handle
  // of every live vertex, edge, triangle and tetrahedron (an entity past the end of its
  // tracking vector has none) to its number; a later entity of the same handle wins.
  static void RequestTrackerMapping(Kernel& k);
  // When built: logs "Release tracker mapping" and clears `done`. The four maps are
  // emptied in every case, so that nothing of a failed request outlives the release.
  static void ReleaseTrackerMapping(Kernel& k);

  // --- invalidation: each logs at level 1 and clears its flag when it was set.
  static void InvalidateDomains(Kernel& k);          // "Invalidating domains"
  static void InvalidateSurfaceTopology(Kernel& k);  // "Invalidating surface topology"
  static void InvalidateToKeepTopology(Kernel& k);   // "Invalidating tokeep topology"

  // --- domain modes (domain_modes.cpp). BREP mode keeps the domain on each side of every
  // triangle (`mesh.triangleSideDomains`), TETRA mode a label per tetrahedron
  // (`mesh.tetraDomains`); a switch converts one into the other, drops the old one and
  // sets `mesh.domainMode` only when it succeeded. A switch to the current mode does
  // nothing. Out of memory is std::bad_alloc.
  // BREP: every live labelled tetrahedron writes its label on its side of the triangles
  // on its faces; from mode 0 the sides are zero.
  static void SwitchToDomainBrepMode(Kernel& k);  // "Switching to domain BREP mode"
  // TETRA: from BREP, each region bounded by triangles takes the domain found on its side
  // of a boundary triangle (a side outside 1..D is ignored). From version 5 (and at
  // version 1) every such region is labelled; at versions 2 to 4 each domain labels only
  // the first region met in id order. Reads the version ("No default for version") only
  // when converting a live tetrahedron from BREP. From mode 0 every label is 0.
  static void SwitchToDomainTetraMode(Kernel& k);  // "Switching to domain TETRA mode"
  // Records r as `mesh.sizesRepresentation`; when the metric copy `mesh.backSizes` exists,
  // exchanges it with `mesh.metric`, whatever r and the previous representation are (the
  // size consolidations rely on that). 0, or -5 with both arrays unchanged.
  static int SwitchSizesRepresentation(Kernel& k, int representation);  // "Switching sizes representation"

  // --- consolidation (domain_consolidation.cpp) and the topology mapping. Each
  // consolidation returns at once while its mark is set and sets it when done; the
  // domains clear the two other marks, the surface topology the to-keep mark.
  // Domains (TETRA mode, neighbours built, both made when absent): every unlabelled
  // region gets a new domain (a child of the infinite domain when it touches a box
  // corner), with "Outside" components every domain that does not bound the outside
  // region becomes infinite, a second region of one finite label gets a new record whose
  // only part is that label, every domain holding a tetrahedron is marked inserted, and
  // without NonOriginalDomainsToKeep the records made by the kernel lose their own
  // to-keep flag. After an exception the mark stays clear.
  static void ConsolidateDomains(Kernel& k);  // "Consolidating domains ..."
  // Surface topology (surface_consolidation.cpp; the callers build the vertex -> edge and
  // edge -> triangle lists and request the edge and triangle marks first): every topo
  // face one connected piece of one original face, every topo edge one chain of mesh
  // edges between corners, topo vertices exactly at corner, original and singular
  // vertices. KernelException "Internal error" when a face cannot be made manifold.
  static void ConsolidateSurfaceTopology(Kernel& k);  // "Consolidating surface topology ..."
  // A topo face, edge or vertex ends to-keep when it bounds a tetrahedron of a to-keep
  // finite domain (or of a label naming no record), or when no tetrahedron of a domain
  // that is not to-keep touches it. Edges are looked up only between surface vertices.
  static void ConsolidateToKeepTopology(Kernel& k);  // "Consolidating tokeep topology ..."
  // When computed: logs "Release topology mapping" and clears `done`. The twelve maps are
  // emptied (their tables freed) in every case, so that nothing of a failed computation
  // is mixed into the next one.
  static void ReleaseTopologyMapping(Kernel& k);

  // --- set-up.
  // Once per kernel: the infinite domain, the implicit and artificial box faces and the
  // artificial box edge.
  static void CreateBoxTopology(Kernel& k);
  static void CreateDefaultTopoRecords(Kernel& k) { CreateBoxTopology(k); }
  // Gives every feature side of the surface mesh (between two faces, on a boundary, on
  // more than two triangles, on a fold or a sharp ridge) one shared new topo edge whose
  // only part is the box edge. Needs the box topology and the edge -> triangle lists.
  static void InitializeSurfaceTopology(Kernel& k);

  // Applies the user's domain constraints to the domain records and labels both sides
  // of every triangle (see domain_constraints.cpp for the precedence of the sources): the
  // explicit constraints of the store, then its implicit and its third domain list
  // through ApplyDomainConstraintList.
  static void ImportDomainConstraints(Kernel& k);
  // The same over given records, each vector walked by a generator over it.
  static void ImportDomainConstraintRecords(Kernel& k, const std::vector<DomainConstraintRecord>& explicitRecords,
                                            const std::vector<DomainConstraintRecord>& implicitA,
                                            const std::vector<DomainConstraintRecord>& implicitB);

  // What a domain-constraint walk yields: a key of the constraint store with one record
  // stored under it, or a record of its own.
  using DomainConstraintEntry = ConstraintEntry<DomainKey, DomainFlags>;
  using DomainConstraintRecords = std::vector<DomainConstraintRecord>;
  using StoreDomainWalk = Generator<DomainConstraintEntry> (*)(const Kernel&);
  using RecordDomainWalk = Generator<DomainConstraintRecord> (*)(const DomainConstraintRecords&);
  // The domain-constraint sources of the kernel's constraint store, in store order: the
  // three walks of ConstraintListGenerator under the names of the import.
  static Generator<DomainConstraintEntry> ExplicitDomainConstraints(const Kernel& k);
  static Generator<DomainConstraintEntry> ImplicitDomainConstraintsA(const Kernel& k);
  static Generator<DomainConstraintEntry> ImplicitDomainConstraintsB(const Kernel& k);
  // The records of a vector in order; the vector must outlive the walk.
  static Generator<DomainConstraintRecord> WalkDomainConstraintRecords(const DomainConstraintRecords& records);
  // A store entry read as a record: the key's id and its (face, side) pairs, the flags
  // A, B and C as keep, wrap and artificial.
  static DomainConstraintRecord ReadDomainConstraint(const DomainConstraintEntry& entry);

  // The maps a domain-constraint walk updates: the domains by original id (the keys) and
  // the domain of each (face id, side) pair.
  struct DomainConstraintContext {
    Kernel& kernel;
    TopoIdMap& ids;
    FaceSideMap& sides;
  };
  // Walks the generator that `make` creates over `arg`. A record whose key is in `ids`
  // raises that domain's to-keep, to-wrap and artificial flags by its own (never clears
  // one); any other appends a new implicit domain with the key as its original id and the
  // record's flags, enters the key into `ids` and maps the record's pairs to it in
  // `sides`. So every record under one key ends in one domain, which carries the union of
  // their flags. The generator is destroyed when the walk ends, also by an exception.
  static void ApplyDomainConstraintList(const DomainConstraintContext& c, StoreDomainWalk make, const Kernel& arg);
  static void ApplyDomainConstraintList(const DomainConstraintContext& c, RecordDomainWalk make,
                                        const DomainConstraintRecords& arg);
  // The same routine under the name of the topology initialisation.
  static void ApplyImplicitDomainConstraints(const DomainConstraintContext& c, StoreDomainWalk make,
                                             const Kernel& arg) {
    ApplyDomainConstraintList(c, make, arg);
  }
  static void ApplyImplicitDomainConstraints(const DomainConstraintContext& c, RecordDomainWalk make,
                                             const DomainConstraintRecords& arg) {
    ApplyDomainConstraintList(c, make, arg);
  }
  // One log line per domain at level 1, each followed by "  parent <j> -> <part>" for its
  // direct parts in order.
  static void DumpDomains(Kernel& k);
  // The status block of domain d at level 1: " - Domain <d> is:", then "     infinite"
  // alone, or the lines of the flags that hold (artificial, to_wrap, wrapped, to_keep,
  // gap-fill: the last two read the record's own flags), "     inserted" or "     non
  // inserted", and "     and implicit" or, unless artificial, "     and explicit". An id
  // naming no record gets the first line only.
  static void LogDomainStatus(Kernel& k, int d);

  // --- the background tessellation (topology/background_tessellation.cpp); no
  // status: a failed creation leaves the kernel's pointers that were set, and the
  // optimization runs without what is missing.
  // Announces "Creating background tessellation ... " (unless the verbosity is minimal),
  // makes the incidence lists (mesh.tessellationMaps) and appends every live triangle of a
  // valid topo face with its vertices and sides, each kernel vertex and edge once (the
  // sides without a kernel edge share one segment); then "Geometry created (v=.., e=..,
  // t=..)" and "Tessellation created" at level 1 unless a map could not grow.
  static void CreateBackgroundTessellation(Kernel& k);
  // Announces "Creating tessellation grid ... " and builds the three grids over the kernel
  // box with their search stacks, each item inserted with its box.
  static void CreateTessellationGrid(Kernel& k);
  // Per axis the minimum and maximum of the coordinates of facet's three points; nothing
  // written for a facet out of range or a null output.
  static void TessTriangleBoundingBox(const Kernel& k, int facet, double* lower, double* upper);

  // --- surface topology consolidation (surface_consolidation.cpp). The face growth returns
  // the piece as (triangle, orientation sign), the seed first; the edge chain grows the
  // given chain (holding its seed) in place. The collectors fill legacy int tables: the
  // real leaves of a face (itself and its parts, recursively, with an original id or
  // the implicit flag byte), the original leaves of an edge; the Within forms stop with
  // false at the first leaf missing from `allowed`. HasSameOriginalTopoEdges empties
  // `work`, collects g2's original leaves within `leaves` and compares the counts.
  static bool IsSurfaceTopoEdgeCandidate(const SurfaceTopologyRun& run, int e);
  static std::vector<std::pair<int, int>> GrowSurfaceFace(SurfaceTopologyRun& run, int seed, int sign, int f);
  static bool HasOrientationConflict(SurfaceTopologyRun& run, int t2, int s2);
  static void GrowTopoEdgeChain(SurfaceTopologyRun& run, std::vector<int>& chain, int g);
  static void CollectRealTopoFaces(const Kernel& k, int f, KeyTable1& table);
  static bool CollectRealTopoFacesWithin(const Kernel& k, int f, const KeyTable1& allowed, KeyTable1& table);
  static void CollectOriginalTopoEdges(const Kernel& k, int g, KeyTable1& table);
  static bool CollectOriginalTopoEdgesWithin(const Kernel& k, int g, const KeyTable1& allowed, KeyTable1& table);
  static bool HasSameOriginalTopoEdges(const Kernel& k, int g2, const KeyTable1& leaves, KeyTable1& work);

  // --- imported tags and mesh-entity queries (queries/entity_queries.cpp).
  // The input tag value of the imported-tag entry the record's ref designates; 0 when
  // ref is below 1 or past the table.
  static int GetTopoEdgeImportedTag(const Kernel& k, int e);
  static int GetTopoFaceImportedTag(const Kernel& k, int f);
  static int GetTopoDomainImportedTag(const Kernel& k, int d);
  static int GetTopoVertexImportedTag(const Kernel& k, int v);
  // The same through a mesh edge's topo edge or a triangle's topo face; 0 when the entity
  // has no valid record.
  static int GetEdgeImportedTag(const Kernel& k, int edge);
  static int GetTriangleImportedTag(const Kernel& k, int triangle);
  // The tetrahedron's domain label is a valid domain that is (recursively) infinite.
  static bool IsTetraInInfiniteDomain(const Kernel& k, int t);
};

}  // namespace kyt::kernel
