#ifndef HOST_TARNVELT_TARNVELT_H
#define HOST_TARNVELT_TARNVELT_H
/*
 * tarnvelt: meshing-library context, CAD description handle and in-memory meshes that can
 * be written to Gamma mesh files.
 *
 * Every function that does not create an object returns a status:
 *   TARNVELT_STATUS_OK            0   success
 *   TARNVELT_STATUS_BAD_ARGUMENT -1   a null handle, pointer or path; a negative count; an
 *                                      index outside 1..count; an element vertex id below 1;
 *                                      a file name whose extension is neither ".mesh" nor
 *                                      ".meshb"; at write time, an element whose vertex id is
 *                                      not in 1..vertex count (an element left unset included)
 *   TARNVELT_STATUS_IO_ERROR     -2   the file could not be created or fully written
 *   TARNVELT_STATUS_OUT_OF_MEMORY -5  memory ran out (or the context's memory limit was hit)
 * A failing call changes nothing, except a failed write: it removes the file it had begun
 * (a file of that name that existed before is lost with it).
 * Creating functions return null when memory ran out or their argument is null.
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
 * Quadrilaterals, Tetrahedra, Pyramids, Prisms, Hexahedra, followed by End.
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

/* CAD description: an opaque handle; the description itself is filled by other modules. */
tarnvelt_cad_t* tarnvelt_cad_new(tarnvelt_context_t* context);
/* A null handle is accepted and ignored. */
int tarnvelt_cad_delete(tarnvelt_cad_t* cad);

/* In-memory mesh. */
tarnvelt_mesh_t* tarnvelt_mesh_new_in_memory(tarnvelt_context_t* context);
/* A null mesh is accepted and ignored. */
int tarnvelt_mesh_delete(tarnvelt_mesh_t* mesh);

/* Count setters resize: entries up to the smaller count are kept, new ones are zero (no
 * vertex ids, tag 0, coordinates at the origin). */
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

int tarnvelt_mesh_set_triangle_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_triangle_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_triangle_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[3]);
int tarnvelt_mesh_get_triangle_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[3]);
int tarnvelt_mesh_set_triangle_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_triangle_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_quadrangle_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_quadrangle_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_quadrangle_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[4]);
int tarnvelt_mesh_get_quadrangle_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[4]);
int tarnvelt_mesh_set_quadrangle_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_quadrangle_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_tetrahedron_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_tetrahedron_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_tetrahedron_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[4]);
int tarnvelt_mesh_get_tetrahedron_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[4]);
int tarnvelt_mesh_set_tetrahedron_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_tetrahedron_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_pyramid_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_pyramid_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_pyramid_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[5]);
int tarnvelt_mesh_get_pyramid_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[5]);
int tarnvelt_mesh_set_pyramid_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_pyramid_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_prism_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_prism_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_prism_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[6]);
int tarnvelt_mesh_get_prism_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[6]);
int tarnvelt_mesh_set_prism_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_prism_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

int tarnvelt_mesh_set_hexahedron_count(tarnvelt_mesh_t* mesh, int count);
int tarnvelt_mesh_get_hexahedron_count(const tarnvelt_mesh_t* mesh, int* count);
int tarnvelt_mesh_set_hexahedron_vertices(tarnvelt_mesh_t* mesh, int index, const int vertices[8]);
int tarnvelt_mesh_get_hexahedron_vertices(const tarnvelt_mesh_t* mesh, int index, int vertices[8]);
int tarnvelt_mesh_set_hexahedron_tag(tarnvelt_mesh_t* mesh, int index, int tag);
int tarnvelt_mesh_get_hexahedron_tag(const tarnvelt_mesh_t* mesh, int index, int* tag);

/* Writes the mesh to `path`, replacing an existing file (see the top of this header). */
int tarnvelt_mesh_write_mesh(const tarnvelt_mesh_t* mesh, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* HOST_TARNVELT_TARNVELT_H */
