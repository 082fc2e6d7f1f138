#pragma once
// The debug dumps of the mesh exports: in debug mode (deep debug mode for the two face
// kinds) the building task of an export writes its new output mesh to
// "<debug prefix><suffix><n>.meshb" and logs the file at level 1. Each kind numbers its
// files with a counter of its own, shared by every mesher of the process, never reset and
// incremented before use (the first file is 1); the face-index and face kinds share the
// suffix "_export_face_" but not the counter.
//
// A dump throws KernelException "No default for debug" ("debug deep", "debug prefix") for
// a debug parameter it needs that has no value (the deep kinds test "debug deep" first,
// the others "debug" and then "debug deep"); the prefix is read after the counter was
// incremented. Nothing is dumped for a null object. A mesh that cannot be
// converted is not written; the error "QORIMshMesh conversion failed ..." says so.
#include "foundation/kernel/kernel_fwd.hpp"

class QORFace;
class QORVolume;

namespace kyt::kernel {

class MeshExport;

// "_export_mesh_domain_from_QORMshTopoDomainIndex_": "Exporting MeshDomain (handle=<h>) : <file>".
void DumpExportedDomainIndex(Kernel& k, const MeshExport* object, int handle);
// Deep: "_export_face_": "Exporting Face : <file>".
void DumpExportedFaceIndex(Kernel& k, const MeshExport* object);
// Deep: "_export_face_": "Exporting Face (handle = <h>, persistentTag = <t>) : <file>".
void DumpExportedFace(Kernel& k, const MeshExport* object, int handle, const QORFace& face);
// "_export_mesh_domain_from_QORVolume_": "Exporting MeshDomain (handle=<h>, persistentTag=<t>) : <file>".
void DumpExportedVolume(Kernel& k, const MeshExport* object, int handle, const QORVolume& volume);
// "_export_mesh_all_": "Exporting MeshAll : <file>".
void DumpExportedMeshAll(Kernel& k, const MeshExport* object);

}  // namespace kyt::kernel
