#ifndef HOST_TARNVELT_TARNVELT_H
#define HOST_TARNVELT_TARNVELT_H
/*
 * tarnvelt: meshing-library context, CAD description and in-memory meshes that can be
 * written to Gamma mesh files. What a CAD description holds is read back through
 * host/tarnvelt/cad_query.h.
 *
 * Every function that does not create an object returns a status:
 *   TARNVELT_STATUS_OK            0   success
 *   TARNVELT_STATUS_BAD_ARGUMENT -1   a null handle, pointer or path; a negative count; an
 *                                      index outside 1..count; a vertex id (of an element or
 *                                      an extra vertex) outside 1..vertex count; a subdomain
 *                                      seed outside 1..count of its kind; a value outside
 *                                      those a call lists; a file name whose extension is
 *                                      neither ".mesh" nor ".meshb"; at write time, an id or
 *                                      a seed that a count lowered afterwards left outside
 *                                      its range, or an element left unset
 *   TARNVELT_STATUS_IO_ERROR     -2   the file could not be created or fully written
 *   TARNVELT_STATUS_OUT_OF_MEMORY -5  memory ran out (or the context's memory limit was hit)
 * A failing call changes nothing. A write goes to a name of its own beside the target and
 * takes the target's name only once complete, so that a failed or killed write leaves a
 * file that was there before whole (a link is written through, to the file it names);
 * only a target that is no regular file (a device, a pipe) is written in place, and a
 * failed write to it removes the name it was given.
 * Creating functions return null when memory ran out or an argument is refused (each
 * creator lists what it refuses).
 *
 * Indices of entities and vertex ids inside elements are 1-based. The element kinds and the
 * number of vertex ids per element: edge 2, triangle 3, quadrangle 4, tetrahedron 4,
 * pyramid 5, prism 6, hexahedron 8. Vertex order inside an element is kept as given.
 *
 * Files written by tarnvelt_mesh_write_mesh (the form is chosen by the extension, which
 * is compared case-sensitively):
 *   ".mesh":  ASCII, "MeshVersionFormatted 2" (reals written in their shortest form that
 *             reads back to the same double), "Dimension 3";
 *   ".meshb": binary version 3, little-endian: float64 reals, int32 ids, counts and
 *             references, int64 keyword positions.
 * Both hold Vertices (always, with their tags as references) and then each element kind
 * whose count is non-zero, with its tags as references, in the order Edges, Triangles,
 * Quadrilaterals, Tetrahedra, Pyramids, Prisms, Hexahedra. Then come tarnvelt's own
 * keywords, each only when it has records (a mesh without extra vertices and subdomains
 * is a plain public file):
 *   ExtraVerticesAtEdges (binary code 1101), ...AtTriangles (1102), ...AtQuadrilaterals
 *   (1103), ...AtTetrahedra (1104), ...AtPyramids (1105), ...AtPrisms (1106),
 *   ...AtHexahedra (1107): the count of elements with extra vertices, then per such
 *   element, in index order, its index, the extra-vertex code and the code % 1000 ids;
 *   SubDomainsFromMesh (1108): the subdomain count, then per subdomain its tag, seed kind
 *   (2000, 3000, or 0 when it was not described), seed index and side (0 when not
 *   described).
 * Their binary codes lie above the public keyword table, so that a reader that skips
 * unknown keywords by their positions passes over them. End closes the file.
 *
 * Objects are independent once created: a mesh or CAD description may outlive the context
 * it was created on. No object may be used from two threads at once; distinct objects may.
 */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  TARNVELT_STATUS_OK = 0,
  TARNVELT_STATUS_BAD_ARGUMENT = -1,
  TARNVELT_STATUS_IO_ERROR = -2,
  TARNVELT_STATUS_OUT_OF_MEMORY = -5
};

typedef struct tarnvelt_context_t tarnvelt_context_t;
typedef struct tarnvelt_cad_t tarnvelt_cad_t;
typedef struct tarnvelt_mesh_t tarnvelt_mesh_t;

/* Context. */
tarnvelt_context_t* tarnvelt_context_new(void);
/* A null context is accepted and ignored. */
int tarnvelt_context_delete(tarnvelt_context_t* context);
/* Caps the storage (in bytes) of each mesh created on this context, now or before; 0, the
 * default, means no cap. A count setter that would grow a mesh beyond it returns -5. */
int tarnvelt_context_set_mesh_memory_limit(tarnvelt_context_t* context, size_t bytes);
/* Whether the surface-mesher sessions of this context may print a banner when they start:
 * 1 yes, 0 (the default) no; other values are refused. */
int tarnvelt_context_set_banner(tarnvelt_context_t* context, int show);

/* ---- CAD description ----
 * A CAD object holds faces (exact: a surface evaluator over a parametric range, with an
 * optional tessellator; discrete: a copy of a triangle mesh), the edges and points of each
 * face, vertices and wires (curves outside any face). Every entity is created with an id
 * and owned by the CAD object (deleted with it); ids of faces, of vertices and of wires
 * are unique in their CAD object (a second creation with the same id returns null),
 * whereas one edge id may be created on several faces (an edge between two faces is
 * created once on each) and even twice on one face (a seam).
 * Tags default to 0, orientations to 1, the edge property to 0, extremities to (0, 0).
 * The callbacks and their data are kept, not called, until the entity is evaluated; their
 * data must live as long as the CAD object. A callback returns a status (0 success);
 * an output pointer it receives may be null, meaning that value is not wanted.
 */
typedef struct tarnvelt_cad_face_t tarnvelt_cad_face_t;
typedef struct tarnvelt_cad_edge_t tarnvelt_cad_edge_t;
typedef struct tarnvelt_cad_vertex_t tarnvelt_cad_vertex_t;
typedef struct tarnvelt_cad_point_t tarnvelt_cad_point_t;
typedef struct tarnvelt_cad_wire_t tarnvelt_cad_wire_t;

/* A surface at uv: the point, then its derivatives in u, v, uu, uv and vv. */
typedef int (*tarnvelt_cad_surface_evaluator_t)(const double uv[2], double xyz[3], double du[3], double dv[3],
                                                double duu[3], double duv[3], double dvv[3], void* data);
/* An edge on its face at parameter t: the (u, v) point, then its first and second
 * derivatives in t. */
typedef int (*tarnvelt_cad_edge_evaluator_t)(double t, double uv[2], double dt[2], double dtt[2], void* data);
/* A wire at parameter t: the point, then its first and second derivatives in t. */
typedef int (*tarnvelt_cad_wire_evaluator_t)(double t, double xyz[3], double dt[3], double dtt[3], void* data);
/* Fills `mesh` with a triangulation of the face: `sag` is the largest distance from the
 * surface, `step` the largest edge length, `angle` the largest angle between the normals
 * of neighbouring triangles (radians); `reserved` is null. */
typedef int (*tarnvelt_cad_tessellator_t)(double sag, double step, double angle, void* reserved,
                                          tarnvelt_mesh_t* mesh, void* data);

tarnvelt_cad_t* tarnvelt_cad_new(tarnvelt_context_t* context);
/* A null handle is accepted and ignored. Deletes every entity of the description. */
int tarnvelt_cad_delete(tarnvelt_cad_t* cad);

/* Faces. An exact face refuses a null evaluator; a discrete face copies `mesh` (the
 * caller may delete it right after) and refuses a null mesh, one without triangles or
 * whose element ids do not all name its vertices, and options other than 0. */
tarnvelt_cad_face_t* tarnvelt_cad_face_new(tarnvelt_cad_t* cad, int id, tarnvelt_cad_surface_evaluator_t evaluator,
                                           void* data);
tarnvelt_cad_face_t* tarnvelt_cad_face_new_discrete(tarnvelt_cad_t* cad, int id, int options,
                                                    const tarnvelt_mesh_t* mesh);
/* {u low, u high} and {v low, v high}: finite, low <= high; exact faces only. */
int tarnvelt_cad_face_set_surface_parametric_range(tarnvelt_cad_face_t* face, const double u[2], const double v[2]);
/* Exact faces only; a null tessellator removes it. */
int tarnvelt_cad_face_set_tessellator(tarnvelt_cad_face_t* face, tarnvelt_cad_tessellator_t tessellator, void* data);
int tarnvelt_cad_face_set_tag(tarnvelt_cad_face_t* face, int tag);
/* 1: the face's normal is the surface's (du x dv); -1: the opposite. */
int tarnvelt_cad_face_set_orientation(tarnvelt_cad_face_t* face, int orientation);

/* Edges of a face, parametrised by t from `t_low` to `t_high` (finite). An exact edge
 * refuses a null evaluator. A discrete edge lists `count` >= 2 vertex numbers of its
 * discrete face's mesh, in order along the edge; it copies them, and refuses an exact
 * face and numbers outside 1..that mesh's vertex count. */
tarnvelt_cad_edge_t* tarnvelt_cad_edge_new(tarnvelt_cad_face_t* face, int id, double t_low, double t_high,
                                           tarnvelt_cad_edge_evaluator_t evaluator, void* data);
tarnvelt_cad_edge_t* tarnvelt_cad_edge_new_discrete(tarnvelt_cad_face_t* face, int id, int count,
                                                    const int* numbers);
/* 0: an ordinary edge; 1: the face lies on both sides of the edge (a seam or an edge
 * inside the face), so the edge has no orientation of its own on it. */
int tarnvelt_cad_edge_set_property(tarnvelt_cad_edge_t* edge, int property);
/* 1: the face lies to the left of the edge run from t low to t high; -1: to the right. */
int tarnvelt_cad_edge_set_orientation(tarnvelt_cad_edge_t* edge, int orientation);
int tarnvelt_cad_edge_set_tag(tarnvelt_cad_edge_t* edge, int tag);
/* The ids of the vertices at t low and at t high. */
int tarnvelt_cad_edge_set_extremities(tarnvelt_cad_edge_t* edge, int first, int second);
/* The ids naming the edge's (u, v) ends on its face, at t low and at t high (callers pass
 * the ids of the extremity vertices). */
int tarnvelt_cad_edge_set_uv_extremities(tarnvelt_cad_edge_t* edge, int first, int second);
/* The tags of the vertices at t low and at t high. */
int tarnvelt_cad_edge_set_extremities_tag(tarnvelt_cad_edge_t* edge, int first, int second);

/* Vertices of the description, and points of a face: exact at (u, v) (finite), or
 * discrete at a vertex number of the discrete face's mesh (refused on an exact face and
 * outside 1..that mesh's vertex count). */
tarnvelt_cad_vertex_t* tarnvelt_cad_vertex_new(tarnvelt_cad_t* cad, int id, const double xyz[3]);
tarnvelt_cad_point_t* tarnvelt_cad_point_new(tarnvelt_cad_face_t* face, int id, const double uv[2]);
tarnvelt_cad_point_t* tarnvelt_cad_point_new_discrete(tarnvelt_cad_face_t* face, int id, int number);
int tarnvelt_cad_point_set_tag(tarnvelt_cad_point_t* point, int tag);

/* Wires: curves of the description outside any face. An exact wire refuses a null
 * evaluator; a discrete wire copies `mesh` (the caller may delete it right after), a
 * polyline whose edges must all name its vertices, and refuses a mesh without edges. */
tarnvelt_cad_wire_t* tarnvelt_cad_wire_new(tarnvelt_cad_t* cad, int id, double t_low, double t_high,
                                           tarnvelt_cad_wire_evaluator_t evaluator, void* data);
tarnvelt_cad_wire_t* tarnvelt_cad_wire_new_discrete(tarnvelt_cad_t* cad, int id, const tarnvelt_mesh_t* mesh);
int tarnvelt_cad_wire_set_tag(tarnvelt_cad_wire_t* wire, int tag);
/* The ids of the vertices at t low and at t high (or at the polyline's ends). */
int tarnvelt_cad_wire_set_extremities(tarnvelt_cad_wire_t* wire, int first, int second);
int tarnvelt_cad_wire_set_extremities_tag(tarnvelt_cad_wire_t* wire, int first, int second);

/* In-memory mesh. */
tarnvelt_mesh_t* tarnvelt_mesh_new_in_memory(tarnvelt_context_t* context);
/* A null mesh is accepted and ignored. */
int tarnvelt_mesh_delete(tarnvelt_mesh_t* mesh);

/* Count setters resize: entries up to the smaller count are kept, new ones are zero (no
 * vertex ids, tag 0, coordinates at the origin, no extra vertices, not described).
 * Element vertex ids and extra vertex ids must lie in 1..the vertex count when they are
 * set, so the vertex count comes first.
 *
 * Extra vertices (the nodes of a higher-order element beyond its corners) take the one
 * code of their kind, whose value % 1000 is the number of ids: edge 1001, triangle 2003,
 * quadrangle 3005, tetrahedron 4006, pyramid 7009, prism 6012, hexahedron 5019. The getter
 * gives code 0, and leaves the ids alone, for an element without extra vertices. */
int tarnvelt_mesh_set_vertex_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_vertex_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_vertex_coordinates(tarnvelt_mesh_t* mesh, int index, const double xyz[3]);
int tarnvelt_mesh_get_vertex_coordinates(const tarnvelt_mesh_t* mesh, int index, double xyz[3]);
int tarnvelt_mesh_set_vertex_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_vertex_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_edge_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_edge_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_edge_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[2]);
int tarnvelt_mesh_get_edge_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[2]);
int tarnvelt_mesh_set_edge_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_edge_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_edge_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[1]);
int tarnvelt_mesh_get_edge_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[1]);

int tarnvelt_mesh_set_triangle_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_triangle_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_triangle_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[3]);
int tarnvelt_mesh_get_triangle_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[3]);
int tarnvelt_mesh_set_triangle_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_triangle_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_triangle_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[3]);
int tarnvelt_mesh_get_triangle_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[3]);

int tarnvelt_mesh_set_quadrangle_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_quadrangle_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_quadrangle_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[4]);
int tarnvelt_mesh_get_quadrangle_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[4]);
int tarnvelt_mesh_set_quadrangle_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_quadrangle_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_quadrangle_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[5]);
int tarnvelt_mesh_get_quadrangle_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[5]);

int tarnvelt_mesh_set_tetrahedron_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_tetrahedron_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_tetrahedron_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[4]);
int tarnvelt_mesh_get_tetrahedron_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[4]);
int tarnvelt_mesh_set_tetrahedron_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_tetrahedron_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_tetrahedron_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[6]);
int tarnvelt_mesh_get_tetrahedron_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[6]);

int tarnvelt_mesh_set_pyramid_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_pyramid_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_pyramid_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[5]);
int tarnvelt_mesh_get_pyramid_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[5]);
int tarnvelt_mesh_set_pyramid_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_pyramid_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_pyramid_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[9]);
int tarnvelt_mesh_get_pyramid_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[9]);

int tarnvelt_mesh_set_prism_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_prism_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_prism_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[6]);
int tarnvelt_mesh_get_prism_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[6]);
int tarnvelt_mesh_set_prism_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_prism_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_prism_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[12]);
int tarnvelt_mesh_get_prism_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[12]);

int tarnvelt_mesh_set_hexahedron_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_hexahedron_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_hexahedron_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[8]);
int tarnvelt_mesh_get_hexahedron_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[8]);
int tarnvelt_mesh_set_hexahedron_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_hexahedron_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);
int tarnvelt_mesh_set_hexahedron_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code, const int vertices[19]);
int tarnvelt_mesh_get_hexahedron_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, int vertices[19]);

/* Subdomains: each is described by a seed element, a triangle (seed kind 2000) or a
 * quadrangle (3000) given by its index, and the side of the seed it lies on: 1 the side
 * its normal points to, -1 the other. A subdomain never described has tag, seed kind,
 * seed and side 0. */
int tarnvelt_mesh_set_subdomain_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_subdomain_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_subdomain_description(tarnvelt_mesh_t* mesh, int index, int tag, int seed_kind, int seed,
                                            int side);
int tarnvelt_mesh_get_subdomain_description(const tarnvelt_mesh_t* mesh, int index, int* tag, int* seed_kind,
                                            int* seed, int* side);

/* Writes the mesh to `path`, replacing an existing file (see the top of this header). */
int tarnvelt_mesh_write_mesh(const tarnvelt_mesh_t* mesh, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* HOST_TARNVELT_TARNVELT_H */
