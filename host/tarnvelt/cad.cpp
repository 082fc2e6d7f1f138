// The CAD description: creators and setters of faces, edges, points, vertices and wires.
// A creator builds its entity completely before it links it into its owner, so a creator
// that fails (null) leaves the owner as it was.
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "host/tarnvelt/mesh_store.h"

namespace {

bool Finite(double value) { return std::isfinite(value); }

// Builds an entity with `build`, then appends it to `owner` (and enters it in `byId` when
// given); null when memory ran out or `build` refused (returned false).
template <class T, class Build, class Map = std::nullptr_t>
T* Create(std::vector<std::unique_ptr<T>>& owner, Build&& build, Map byId = nullptr, int id = 0) {
  try {
    auto entity = std::make_unique<T>();
    if (!build(*entity)) return nullptr;
    owner.reserve(owner.size() + 1);
    if constexpr (!std::is_same_v<Map, std::nullptr_t>) {
      if (!byId->emplace(id, entity.get()).second) return nullptr;
    }
    owner.push_back(std::move(entity));  // cannot throw after the reserve
    return owner.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class Map>
bool IdTaken(const Map& byId, int id) {
  return byId.find(id) != byId.end();
}

int SetPair(std::array<int, 2>* target, int first, int second) {
  if (target == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *target = {first, second};
  return TARNVELT_STATUS_OK;
}

// A discrete face's mesh vertex number.
bool ValidNumber(const tarnvelt_cad_face_t& face, int number) {
  return face.IsDiscrete() && number >= 1 && number <= face.MeshVertexCount();
}

}  // namespace

int tarnvelt_cad_face_t::MeshVertexCount() const { return mesh ? mesh->vertexCount : 0; }

std::vector<const tarnvelt_cad_edge_t*> tarnvelt_cad_t::FindEdges(int id) const {
  std::vector<const tarnvelt_cad_edge_t*> found;
  for (const auto& face : faces) {
    for (const auto& edge : face->edges) {
      if (edge->id == id) found.push_back(edge.get());
    }
  }
  return found;
}

extern "C" {

tarnvelt_cad_t* tarnvelt_cad_new(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* cad = new (std::nothrow) tarnvelt_cad_t;
  if (cad != nullptr) cad->settings = context->settings;
  return cad;
}

int tarnvelt_cad_delete(tarnvelt_cad_t* cad) {
  delete cad;
  return TARNVELT_STATUS_OK;
}

// ---- faces ----

tarnvelt_cad_face_t* tarnvelt_cad_face_new(tarnvelt_cad_t* cad, int id, tarnvelt_cad_surface_evaluator_t evaluator,
                                           void* data) {
  if (cad == nullptr || evaluator == nullptr || IdTaken(cad->faceById, id)) return nullptr;
  return Create(
      cad->faces,
      [&](tarnvelt_cad_face_t& face) {
        face.id = id;
        face.evaluator = evaluator;
        face.data = data;
        return true;
      },
      &cad->faceById, id);
}

tarnvelt_cad_face_t* tarnvelt_cad_face_new_discrete(tarnvelt_cad_t* cad, int id, int options,
                                                    const tarnvelt_mesh_t* mesh) {
  if (cad == nullptr || options != 0 || mesh == nullptr || IdTaken(cad->faceById, id)) return nullptr;
  if (mesh->elements[tarnvelt_detail::kTriangle].count == 0 || !tarnvelt_detail::IsConsistent(*mesh)) return nullptr;
  return Create(
      cad->faces,
      [&](tarnvelt_cad_face_t& face) {
        face.id = id;
        face.mesh.reset(tarnvelt_detail::CopyMesh(*mesh, cad->settings));
        if (!face.mesh) throw std::bad_alloc();
        return true;
      },
      &cad->faceById, id);
}

int tarnvelt_cad_face_set_surface_parametric_range(tarnvelt_cad_face_t* face, const double u[2], const double v[2]) {
  if (face == nullptr || face->IsDiscrete() || u == nullptr || v == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  for (const double* range : {u, v}) {
    if (!Finite(range[0]) || !Finite(range[1]) || range[0] > range[1]) return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  face->uRange = {u[0], u[1]};
  face->vRange = {v[0], v[1]};
  face->hasRange = true;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_face_set_tessellator(tarnvelt_cad_face_t* face, tarnvelt_cad_tessellator_t tessellator, void* data) {
  if (face == nullptr || face->IsDiscrete()) return TARNVELT_STATUS_BAD_ARGUMENT;
  face->tessellator = tessellator;
  face->tessellatorData = tessellator == nullptr ? nullptr : data;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_face_set_tag(tarnvelt_cad_face_t* face, int tag) {
  if (face == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  face->tag = tag;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_face_set_orientation(tarnvelt_cad_face_t* face, int orientation) {
  if (face == nullptr || (orientation != 1 && orientation != -1)) return TARNVELT_STATUS_BAD_ARGUMENT;
  face->orientation = orientation;
  return TARNVELT_STATUS_OK;
}

// ---- edges ----

tarnvelt_cad_edge_t* tarnvelt_cad_edge_new(tarnvelt_cad_face_t* face, int id, double t_low, double t_high,
                                           tarnvelt_cad_edge_evaluator_t evaluator, void* data) {
  if (face == nullptr || evaluator == nullptr || !Finite(t_low) || !Finite(t_high)) return nullptr;
  return Create(face->edges, [&](tarnvelt_cad_edge_t& edge) {
    edge.id = id;
    edge.face = face;
    edge.tRange = {t_low, t_high};
    edge.evaluator = evaluator;
    edge.data = data;
    return true;
  });
}

tarnvelt_cad_edge_t* tarnvelt_cad_edge_new_discrete(tarnvelt_cad_face_t* face, int id, int count,
                                                    const int* numbers) {
  if (face == nullptr || count < 2 || numbers == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!ValidNumber(*face, numbers[i])) return nullptr;
  }
  return Create(face->edges, [&](tarnvelt_cad_edge_t& edge) {
    edge.id = id;
    edge.face = face;
    edge.numbers.assign(numbers, numbers + count);
    return true;
  });
}

int tarnvelt_cad_edge_set_property(tarnvelt_cad_edge_t* edge, int property) {
  if (edge == nullptr || (property != 0 && property != 1)) return TARNVELT_STATUS_BAD_ARGUMENT;
  edge->property = property;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_edge_set_orientation(tarnvelt_cad_edge_t* edge, int orientation) {
  if (edge == nullptr || (orientation != 1 && orientation != -1)) return TARNVELT_STATUS_BAD_ARGUMENT;
  edge->orientation = orientation;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_edge_set_tag(tarnvelt_cad_edge_t* edge, int tag) {
  if (edge == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  edge->tag = tag;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_edge_set_extremities(tarnvelt_cad_edge_t* edge, int first, int second) {
  return SetPair(edge == nullptr ? nullptr : &edge->extremities, first, second);
}

int tarnvelt_cad_edge_set_uv_extremities(tarnvelt_cad_edge_t* edge, int first, int second) {
  return SetPair(edge == nullptr ? nullptr : &edge->uvExtremities, first, second);
}

int tarnvelt_cad_edge_set_extremities_tag(tarnvelt_cad_edge_t* edge, int first, int second) {
  return SetPair(edge == nullptr ? nullptr : &edge->extremityTags, first, second);
}

// ---- vertices and points ----

tarnvelt_cad_vertex_t* tarnvelt_cad_vertex_new(tarnvelt_cad_t* cad, int id, const double xyz[3]) {
  if (cad == nullptr || xyz == nullptr || IdTaken(cad->vertexById, id)) return nullptr;
  if (!Finite(xyz[0]) || !Finite(xyz[1]) || !Finite(xyz[2])) return nullptr;
  return Create(
      cad->vertices,
      [&](tarnvelt_cad_vertex_t& vertex) {
        vertex.id = id;
        vertex.xyz = {xyz[0], xyz[1], xyz[2]};
        return true;
      },
      &cad->vertexById, id);
}

tarnvelt_cad_point_t* tarnvelt_cad_point_new(tarnvelt_cad_face_t* face, int id, const double uv[2]) {
  if (face == nullptr || uv == nullptr || !Finite(uv[0]) || !Finite(uv[1])) return nullptr;
  return Create(face->points, [&](tarnvelt_cad_point_t& point) {
    point.id = id;
    point.uv = {uv[0], uv[1]};
    return true;
  });
}

tarnvelt_cad_point_t* tarnvelt_cad_point_new_discrete(tarnvelt_cad_face_t* face, int id, int number) {
  if (face == nullptr || !ValidNumber(*face, number)) return nullptr;
  return Create(face->points, [&](tarnvelt_cad_point_t& point) {
    point.id = id;
    point.discrete = true;
    point.number = number;
    return true;
  });
}

int tarnvelt_cad_point_set_tag(tarnvelt_cad_point_t* point, int tag) {
  if (point == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  point->tag = tag;
  return TARNVELT_STATUS_OK;
}

// ---- wires ----

tarnvelt_cad_wire_t* tarnvelt_cad_wire_new(tarnvelt_cad_t* cad, int id, double t_low, double t_high,
                                           tarnvelt_cad_wire_evaluator_t evaluator, void* data) {
  if (cad == nullptr || evaluator == nullptr || !Finite(t_low) || !Finite(t_high) || IdTaken(cad->wireById, id)) {
    return nullptr;
  }
  return Create(
      cad->wires,
      [&](tarnvelt_cad_wire_t& wire) {
        wire.id = id;
        wire.tRange = {t_low, t_high};
        wire.evaluator = evaluator;
        wire.data = data;
        return true;
      },
      &cad->wireById, id);
}

tarnvelt_cad_wire_t* tarnvelt_cad_wire_new_discrete(tarnvelt_cad_t* cad, int id, const tarnvelt_mesh_t* mesh) {
  if (cad == nullptr || mesh == nullptr || IdTaken(cad->wireById, id)) return nullptr;
  if (mesh->elements[tarnvelt_detail::kEdge].count == 0 || !tarnvelt_detail::IsConsistent(*mesh)) return nullptr;
  return Create(
      cad->wires,
      [&](tarnvelt_cad_wire_t& wire) {
        wire.id = id;
        wire.mesh.reset(tarnvelt_detail::CopyMesh(*mesh, cad->settings));
        if (!wire.mesh) throw std::bad_alloc();
        return true;
      },
      &cad->wireById, id);
}

int tarnvelt_cad_wire_set_tag(tarnvelt_cad_wire_t* wire, int tag) {
  if (wire == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  wire->tag = tag;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_cad_wire_set_extremities(tarnvelt_cad_wire_t* wire, int first, int second) {
  return SetPair(wire == nullptr ? nullptr : &wire->extremities, first, second);
}

int tarnvelt_cad_wire_set_extremities_tag(tarnvelt_cad_wire_t* wire, int first, int second) {
  return SetPair(wire == nullptr ? nullptr : &wire->extremityTags, first, second);
}

}  // extern "C"
