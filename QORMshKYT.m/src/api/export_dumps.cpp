/*
 * Writes the output meshes of exports to numbered files when debugging is on. Each dump first
 * tests the mode and the object, then takes the next number of its kind, logs the file name and
 * writes the file. The log line precedes the write, so a logged name does not prove that the file
 * exists.
 */
#include "api/export_dumps.hpp"

#include <atomic>
#include <string>

#include "cad/output/mesh_export.hpp"
#include "cad/output/mesh_object_file.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/geometry/topology.h"

namespace kyt::kernel {

namespace {

// One counter per kind; atomic, so that two meshers dumping at once never share a number.
std::atomic<int> domainIndexDumps{0};
std::atomic<int> faceIndexDumps{0};
std::atomic<int> faceDumps{0};
std::atomic<int> volumeDumps{0};
std::atomic<int> meshAllDumps{0};

// The mode is read before the object is tested, so a debug parameter without a value throws even
// for a null object.
bool DebugCondition(const Kernel& k, const MeshExport* object) { return k.params.IsDebug() && object != nullptr; }

// Reads debugDeep alone, so plain debug mode does not turn these dumps on.
bool DeepDebugCondition(const Kernel& k, const MeshExport* object) {
  if (!k.params.debugDeep.isSet) throw KernelException("No default for debug deep");
  return k.params.debugDeep.value && object != nullptr;
}

// The next file name of a kind: the counter is incremented first, then the prefix read.
std::string NextFileName(const Kernel& k, std::atomic<int>& counter, const char* suffix) {
  // The local copy matters: reading the counter again could return a number taken by another
  // thread. With the prefix "run", the third whole-mesh dump is "run_export_mesh_all_3.meshb". If
  // reading the prefix throws, the number is already spent and the sequence has a gap.
  const int number = ++counter;
  return k.params.GetDebugPrefix() + suffix + std::to_string(number) + ".meshb";
}

}  // namespace

void DumpExportedDomainIndex(Kernel& k, const MeshExport* object, int handle) {
  if (!DebugCondition(k, object)) return;
  const std::string file = NextFileName(k, domainIndexDumps, "_export_mesh_domain_from_QORMshTopoDomainIndex_");
  LogTextIntTextString(k, 1, "Exporting MeshDomain (handle=", handle, ") : ", file);
  WriteMeshObjectFile(*object, file.c_str());
}

void DumpExportedFaceIndex(Kernel& k, const MeshExport* object) {
  if (!DeepDebugCondition(k, object)) return;
  const std::string file = NextFileName(k, faceIndexDumps, "_export_face_");
  LogTextString(k, 1, "Exporting Face : ", file);
  WriteMeshObjectFile(*object, file.c_str());
}

void DumpExportedFace(Kernel& k, const MeshExport* object, int handle, const QORFace& face) {
  if (!DeepDebugCondition(k, object)) return;
  const std::string file = NextFileName(k, faceDumps, "_export_face_");
  const unsigned tag = face.GetPersistentTag();
  // The file name carries neither handle nor tag, so this log line is what ties a numbered file to
  // its face.
  LogTextIntTextIntTextString(k, 1, "Exporting Face (handle = ", handle, ", persistentTag = ", tag, ") : ", file);
  WriteMeshObjectFile(*object, file.c_str());
}

void DumpExportedVolume(Kernel& k, const MeshExport* object, int handle, const QORVolume& volume) {
  if (!DebugCondition(k, object)) return;
  const std::string file = NextFileName(k, volumeDumps, "_export_mesh_domain_from_QORVolume_");
  const unsigned tag = volume.GetPersistentTag();
  LogTextIntTextIntTextString(k, 1, "Exporting MeshDomain (handle=", handle, ", persistentTag=", tag, ") : ", file);
  WriteMeshObjectFile(*object, file.c_str());
}

void DumpExportedMeshAll(Kernel& k, const MeshExport* object) {
  if (!DebugCondition(k, object)) return;
  const std::string file = NextFileName(k, meshAllDumps, "_export_mesh_all_");
  LogTextString(k, 1, "Exporting MeshAll : ", file);
  WriteMeshObjectFile(*object, file.c_str());
}

}  // namespace kyt::kernel
