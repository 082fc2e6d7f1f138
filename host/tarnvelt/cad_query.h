#pragma once
// Reading a CAD description back (C++ only): what tarnvelt's surface mesher works from,
// and what tests of the describing code check. The objects that tarnvelt.h creates are
// these structures; read them through const pointers. Entities are listed in creation
// order and stay at their addresses while the CAD object lives.
//
// The evaluation members call the stored callback with the stored data and return its
// status, or -1 (TARNVELT_STATUS_BAD_ARGUMENT) when the entity has no such callback (a
// discrete entity, a face without a tessellator). A callback's exception passes through
// them unchanged: it belongs to whoever asked for the evaluation.
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/tarnvelt/tarnvelt.h"

namespace tarnvelt_detail {

struct ContextSettings;

struct MeshDeleter {
  void operator()(tarnvelt_mesh_t* mesh) const noexcept { tarnvelt_mesh_delete(mesh); }
};
using OwnedMesh = std::unique_ptr<tarnvelt_mesh_t, MeshDeleter>;

}  // namespace tarnvelt_detail

struct tarnvelt_cad_edge_t {
  int id = 0;
  int tag = 0;
  const tarnvelt_cad_face_t* face = nullptr;  // the face the edge lies on
  std::array<double, 2> tRange = {0.0, 0.0};  // t low, t high (exact edges)
  int property = 0;
  int orientation = 1;
  std::array<int, 2> extremities = {0, 0};  // vertex ids at t low and t high
  std::array<int, 2> uvExtremities = {0, 0};
  std::array<int, 2> extremityTags = {0, 0};
  tarnvelt_cad_edge_evaluator_t evaluator = nullptr;  // exact edges
  void* data = nullptr;
  std::vector<int> numbers;  // discrete edges: vertex numbers of the face's mesh

  bool IsDiscrete() const { return evaluator == nullptr; }
  int Evaluate(double t, double uv[2], double dt[2], double dtt[2]) const {
    return evaluator == nullptr ? TARNVELT_STATUS_BAD_ARGUMENT : evaluator(t, uv, dt, dtt, data);
  }
};

struct tarnvelt_cad_point_t {
  int id = 0;
  int tag = 0;
  bool discrete = false;
  std::array<double, 2> uv = {0.0, 0.0};  // exact points
  int number = 0;                          // discrete points: a vertex number of the face's mesh
};

struct tarnvelt_cad_face_t {
  int id = 0;
  int tag = 0;
  int orientation = 1;
  bool hasRange = false;  // exact faces: whether the range below was set
  std::array<double, 2> uRange = {0.0, 0.0};
  std::array<double, 2> vRange = {0.0, 0.0};
  tarnvelt_cad_surface_evaluator_t evaluator = nullptr;  // exact faces
  void* data = nullptr;
  tarnvelt_cad_tessellator_t tessellator = nullptr;
  void* tessellatorData = nullptr;
  tarnvelt_detail::OwnedMesh mesh;  // discrete faces: the copy of their mesh
  std::vector<std::unique_ptr<tarnvelt_cad_edge_t>> edges;
  std::vector<std::unique_ptr<tarnvelt_cad_point_t>> points;

  bool IsDiscrete() const { return evaluator == nullptr; }
  int EvaluateSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3], double duv[3],
                      double dvv[3]) const {
    return evaluator == nullptr ? TARNVELT_STATUS_BAD_ARGUMENT : evaluator(uv, xyz, du, dv, duu, duv, dvv, data);
  }
  // The tessellator fills `target`, which the caller created; a null target gives -1.
  int Tessellate(double sag, double step, double angle, tarnvelt_mesh_t* target) const {
    if (tessellator == nullptr || target == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
    return tessellator(sag, step, angle, nullptr, target, tessellatorData);
  }
  // The vertex count of a discrete face's mesh, 0 for an exact face.
  int MeshVertexCount() const;
};

struct tarnvelt_cad_vertex_t {
  int id = 0;
  std::array<double, 3> xyz = {0.0, 0.0, 0.0};
};

struct tarnvelt_cad_wire_t {
  int id = 0;
  int tag = 0;
  std::array<double, 2> tRange = {0.0, 0.0};  // exact wires
  std::array<int, 2> extremities = {0, 0};
  std::array<int, 2> extremityTags = {0, 0};
  tarnvelt_cad_wire_evaluator_t evaluator = nullptr;  // exact wires
  void* data = nullptr;
  tarnvelt_detail::OwnedMesh mesh;  // discrete wires: the copy of their polyline

  bool IsDiscrete() const { return evaluator == nullptr; }
  int Evaluate(double t, double xyz[3], double dt[3], double dtt[3]) const {
    return evaluator == nullptr ? TARNVELT_STATUS_BAD_ARGUMENT : evaluator(t, xyz, dt, dtt, data);
  }
};

struct tarnvelt_cad_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  std::vector<std::unique_ptr<tarnvelt_cad_face_t>> faces;
  std::vector<std::unique_ptr<tarnvelt_cad_vertex_t>> vertices;
  std::vector<std::unique_ptr<tarnvelt_cad_wire_t>> wires;
  // By id; null when there is none.
  const tarnvelt_cad_face_t* FindFace(int id) const { return Find(faceById, id); }
  const tarnvelt_cad_vertex_t* FindVertex(int id) const { return Find(vertexById, id); }
  const tarnvelt_cad_wire_t* FindWire(int id) const { return Find(wireById, id); }
  // Every edge created with `id`, face by face in creation order.
  std::vector<const tarnvelt_cad_edge_t*> FindEdges(int id) const;

  std::unordered_map<int, tarnvelt_cad_face_t*> faceById;
  std::unordered_map<int, tarnvelt_cad_vertex_t*> vertexById;
  std::unordered_map<int, tarnvelt_cad_wire_t*> wireById;

 private:
  template <class T>
  static const T* Find(const std::unordered_map<int, T*>& map, int id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
  }
};
