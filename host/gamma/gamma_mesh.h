#pragma once
// Gamma mesh files (.mesh, .meshb) in and out of host meshes, for tools and tests.
#include <cstdint>
#include <functional>
#include <string>

#include "host/mesh/mesh.h"
#include "host/mesh/mesh_interface.h"

// Reads a Gamma mesh file into a new QORMshMesh, which the caller releases. Vertex numbers
// become vertex indices (z is 0 in a two-dimensional file); elements are numbered from 1
// in the order edges, triangles, quadrangles, tetrahedra, pyramids, prisms, hexahedra
// (type codes 1, 3, 5, 7, 13, 11, 9) and their references become their tags. Vertex
// references are dropped: a mesh import gives every tagged vertex a topological vertex of
// its own, which a file's vertex references do not mean. No topological entity is made.
// An unreadable file throws tarnvelt_gamma::GammaMeshError (a std::runtime_error).
QORMshMesh* ReadGammaMesh(const std::string& path);

// Writes the vertices (with their tags) and the elements (with their tags) of any mesh,
// read through its vertex and element containers, to a Gamma mesh file, streamed: each
// container is walked once to check and count, then again as the file is written, and
// nothing of the mesh is copied but a table of vertex numbers; the form follows
// the extension (".mesh" ASCII, ".meshb" binary). Vertices are numbered in container
// order. Quadratic elements are written by their corners. A triangle or quadrangle (linear
// or quadratic) with orientation 2 is written with its corners in reverse order.
// Returns 0 on success; QOR_E_FAIL, with no file written, for an element of type 0 or
// outside the type table, an element vertex missing from the vertex container, a
// container that breaks the container protocol, or a file that cannot be written;
// QOR_E_OUTOFMEMORY when memory runs out.
int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path);
// The same, each element's tag given by `tagOf` (its index and record) in place of the
// element's own; an empty function keeps the elements' tags.
using GammaElementTag = std::function<std::int32_t(std::int32_t index, const QORMshElement& element)>;
int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path, const GammaElementTag& tagOf);
// The same from containers the caller holds (and keeps unchanged while this runs), so that
// a caller who reads them too builds them once.
int WriteGammaMesh(const QORMshVerticesContainer& vertices, const QORMshElementsContainer& elements,
                   const std::string& path, const GammaElementTag& tagOf);
