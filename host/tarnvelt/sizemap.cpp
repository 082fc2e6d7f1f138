// Size maps over CAD entities, and the size-map creator over shapes of space.
#include <algorithm>
#include <cmath>
#include <new>

#include "host/tarnvelt/brimsol_query.h"
#include "host/tarnvelt/brimsol_record.h"
#include "host/tarnvelt/mesh_store.h"

namespace {

using tarnvelt_brimsol::Record;
using tarnvelt_brimsol::ScriptedFailure;
using tarnvelt_brimsol::Text;

bool Finite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Rejects NaN, infinities and negatives but accepts zero. A constraint or default of size zero is
// therefore stored, and SizeAt later ignores it. Radii pass through the same test.
bool UsableSize(double size) { return std::isfinite(size) && size >= 0.0; }

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Appends the constraint built by `fill`; -5 when memory ran out.
template <class Fill>
int AddConstraint(tarnvelt_sizemap_creator_t* creator, Fill&& fill) {
  // The constraint is built in a local and moved in last, so running out of memory while filling
  // it leaves the creator's list unchanged. The exception is turned into a status here because the
  // callers are C entry points.
  try {
    tarnvelt_sizemap_constraint_t constraint;
    fill(constraint);
    creator->constraints.push_back(std::move(constraint));
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  return TARNVELT_STATUS_OK;
}

}  // namespace

// Points on the surface of a shape count as inside. The shape decides how many points are read:
// one centre, two axis ends or eight corners, as the add functions below store them.
bool tarnvelt_sizemap_constraint_t::Contains(const double xyz[3]) const {
  switch (shape) {
    case kSphere: {
      const double d[3] = {xyz[0] - points[0][0], xyz[1] - points[0][1], xyz[2] - points[0][2]};
      // Comparing squares avoids a root but relies on radius not being negative, which UsableSize
      // ensured when the constraint was added.
      return Dot(d, d) <= radius * radius;
    }
    case kCylinder: {
      const double axis[3] = {points[1][0] - points[0][0], points[1][1] - points[0][1], points[1][2] - points[0][2]};
      const double d[3] = {xyz[0] - points[0][0], xyz[1] - points[0][1], xyz[2] - points[0][2]};
      const double length2 = Dot(axis, axis);
      // Coinciding ends give no axis direction, so such a cylinder contains nothing and the
      // division below is never by zero.
      if (!(length2 > 0.0)) return false;
      // t is where the point projects onto the axis, 0 at the first end and 1 at the second. With
      // ends (0,0,0) and (0,0,10), the point (3,4,5) gives t = 50 / 100 = 0.5 and off = (3,4,0),
      // so it is inside from radius 5 upwards. Rejecting t outside 0 to 1 gives the cylinder flat
      // caps.
      const double t = Dot(d, axis) / length2;
      if (t < 0.0 || t > 1.0) return false;
      const double off[3] = {d[0] - t * axis[0], d[1] - t * axis[1], d[2] - t * axis[2]};
      return Dot(off, off) <= radius * radius;
    }
    case kHexahedron: {
      // Inside the convex hull of the corners: on the inner side of every plane through
      // three corners that leaves all eight on one side.
      double scale = 0.0;
      for (const auto& p : points) scale = std::max({scale, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
      // The slack grows with the largest coordinate to absorb rounding: corners reaching 999 give
      // 1e-9. Adding 1 keeps it above zero for corners near the origin.
      const double tolerance = 1e-12 * (scale + 1.0);
      bool supported = false;
      // All 56 triples of corners are tried, so the caller may list the corners in any order.
      for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
          for (int c = b + 1; c < 8; ++c) {
            const double u[3] = {points[b][0] - points[a][0], points[b][1] - points[a][1], points[b][2] - points[a][2]};
            const double v[3] = {points[c][0] - points[a][0], points[c][1] - points[a][1], points[c][2] - points[a][2]};
            double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double norm = std::sqrt(Dot(n, n));
            // Coinciding or aligned corners span no plane.
            if (!(norm > 0.0)) continue;
            // With a unit normal, the products below are distances and can be compared with the
            // tolerance.
            for (double& x : n) x /= norm;
            int above = 0, below = 0;
            for (const auto& p : points) {
              const double d[3] = {p[0] - points[a][0], p[1] - points[a][1], p[2] - points[a][2]};
              const double s = Dot(d, n);
              if (s > tolerance) ++above;
              if (s < -tolerance) ++below;
            }
            if (above > 0 && below > 0) continue;  // not a face plane of the hull
            if (above == 0 && below == 0) return false;  // flat corners: no volume
            supported = true;
            const double d[3] = {xyz[0] - points[a][0], xyz[1] - points[a][1], xyz[2] - points[a][2]};
            // The normal's direction depends on the order of the three corners, so the sign is
            // chosen to make the corners' side positive. For a unit cube's top plane with an
            // upward normal the corners lie below, so a point at z = 1.5 gives 0.5 * -1 = -0.5 and
            // is outside.
            const double s = Dot(d, n) * (above > 0 ? 1.0 : -1.0);
            if (s < -tolerance) return false;
          }
        }
      }
      // Stays false when every triple was skipped, as when all corners lie on one line, so such a
      // shape contains nothing.
      return supported;
    }
  }
  return false;
}

// The callback is stored under a general function type and must be called through its real one, so
// the kind is checked before the cast. The callback's own status is returned unchanged; the
// surface mesher abandons the compute on any nonzero value.
int tarnvelt_sizemap_t::EvaluatePhysical(int tag, const double* location, double* size) const {
  if (!IsPhysical() || callback == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  return reinterpret_cast<tarnvelt_sizemap_physical_t>(callback)(tag, location, size, userData);
}

int tarnvelt_sizemap_t::EvaluateGeometric(int tag, double* angle, double* chordalError, double* minSize,
                                          double* maxSize) const {
  if (!IsGeometric() || callback == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  return reinterpret_cast<tarnvelt_sizemap_geometric_t>(callback)(tag, angle, chordalError, minSize, maxSize,
                                                                  userData);
}

// The smallest positive size among the constraints containing the point wins. The default is a
// fallback, not an upper bound: inside a sphere of size 2 with a default of 0.5 the answer is 2.
// When nothing applies, the result is false and *size is left untouched.
bool tarnvelt_sizemap_t::SizeAt(const double xyz[3], double* size) const {
  bool found = false;
  double smallest = 0.0;
  for (const auto& c : constraints) {
    if (c.size > 0.0 && c.Contains(xyz) && (!found || c.size < smallest)) {
      smallest = c.size;
      found = true;
    }
  }
  if (!found && hasDefault && defaultSize > 0.0) {
    smallest = defaultSize;
    found = true;
  }
  if (found) *size = smallest;
  return found;
}

extern "C" {

tarnvelt_sizemap_t* tarnvelt_sizemap_new(tarnvelt_cad_t* cad, int type, tarnvelt_sizemap_function_t callback,
                                         void* user_data) {
  if (cad == nullptr || callback == nullptr) return nullptr;
  if (type != TARNVELT_SIZEMAP_PHYSICAL_EDGE && type != TARNVELT_SIZEMAP_PHYSICAL_FACE &&
      type != TARNVELT_SIZEMAP_GEOMETRIC_FACE && type != TARNVELT_SIZEMAP_GEOMETRIC_EDGE) {
    return nullptr;
  }
  auto* map = new (std::nothrow) tarnvelt_sizemap_t;
  if (map == nullptr) return nullptr;
  map->cad = cad;
  map->type = type;
  map->callback = callback;
  map->userData = user_data;
  // Record runs first, so a creation that ScriptedFailure turns down has already been passed to
  // it. Either failure frees the map and gives the caller null.
  if (!Record(cad->settings.get(), "sizemap_new", {Text(type)}) ||
      ScriptedFailure(cad->settings.get(), "sizemap_new") != 0) {
    delete map;
    return nullptr;
  }
  return map;
}

int tarnvelt_sizemap_delete(tarnvelt_sizemap_t* sizemap) {
  if (sizemap == nullptr) return TARNVELT_STATUS_OK;
  // A generated map is owned by its creator's list, so deleting it here would free it twice.
  if (sizemap->creator != nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (sizemap->cad != nullptr) Record(sizemap->cad->settings.get(), "sizemap_delete", {Text(sizemap->type)});
  delete sizemap;
  return TARNVELT_STATUS_OK;
}

tarnvelt_sizemap_creator_t* tarnvelt_sizemap_creator_new(tarnvelt_context_t* context, int type, const double lower[3],
                                                         const double upper[3]) {
  if (context == nullptr || type != TARNVELT_SIZEMAP_CREATOR_ISOTROPIC || lower == nullptr || upper == nullptr ||
      !Finite(lower, 3) || !Finite(upper, 3)) {
    return nullptr;
  }
  for (int a = 0; a < 3; ++a) {
    // Equal bounds are accepted, so the box may be flat in any direction.
    if (lower[a] > upper[a]) return nullptr;
  }
  auto* creator = new (std::nothrow) tarnvelt_sizemap_creator_t;
  if (creator == nullptr) return nullptr;
  creator->settings = context->settings;
  creator->type = type;
  std::copy_n(lower, 3, creator->lower.begin());
  std::copy_n(upper, 3, creator->upper.begin());
  if (!Record(creator->settings.get(), "sizemap_creator_new",
              {Text(type), Text(lower, 3), Text(upper, 3)}) ||
      ScriptedFailure(creator->settings.get(), "sizemap_creator_new") != 0) {
    delete creator;
    return nullptr;
  }
  return creator;
}

// Also destroys every map generated from this creator, so pointers returned by
// tarnvelt_sizemap_creator_generate_sizemap must not be used afterwards.
int tarnvelt_sizemap_creator_delete(tarnvelt_sizemap_creator_t* creator) {
  if (creator == nullptr) return TARNVELT_STATUS_OK;
  Record(creator->settings.get(), "sizemap_creator_delete", {});
  delete creator;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_sizemap_creator_add_constraint_on_hexahedron(tarnvelt_sizemap_creator_t* creator,
                                                          const double corners[24], double size) {
  if (creator == nullptr || corners == nullptr || !Finite(corners, 24) || !UsableSize(size)) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  if (!Record(creator->settings.get(), "sizemap_creator_add_constraint_on_hexahedron",
              {Text(corners, 24), Text(size)})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  // A scripted status is returned before the list is touched, so a failed call adds no constraint.
  // The other add functions keep the same order.
  if (const int failure = ScriptedFailure(creator->settings.get(), "sizemap_creator_add_constraint_on_hexahedron")) {
    return failure;
  }
  return AddConstraint(creator, [&](tarnvelt_sizemap_constraint_t& c) {
    c.shape = tarnvelt_sizemap_constraint_t::kHexahedron;
    // Corners arrive as consecutive x, y, z triples: corner 2 takes values 6, 7 and 8.
    for (int i = 0; i < 8; ++i) c.points.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
    c.size = size;
  });
}

int tarnvelt_sizemap_creator_add_constraint_on_cylinder(tarnvelt_sizemap_creator_t* creator, const double first[3],
                                                        const double second[3], double radius, double size) {
  if (creator == nullptr || first == nullptr || second == nullptr || !Finite(first, 3) || !Finite(second, 3) ||
      !UsableSize(radius) || !UsableSize(size)) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  if (!Record(creator->settings.get(), "sizemap_creator_add_constraint_on_cylinder",
              {Text(first, 3), Text(second, 3), Text(radius), Text(size)})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (const int failure = ScriptedFailure(creator->settings.get(), "sizemap_creator_add_constraint_on_cylinder")) {
    return failure;
  }
  return AddConstraint(creator, [&](tarnvelt_sizemap_constraint_t& c) {
    c.shape = tarnvelt_sizemap_constraint_t::kCylinder;
    // The order of the ends does not matter to Contains, since swapping them only turns t into 1 -
    // t.
    c.points = {{first[0], first[1], first[2]}, {second[0], second[1], second[2]}};
    c.radius = radius;
    c.size = size;
  });
}

int tarnvelt_sizemap_creator_add_constraint_on_sphere(tarnvelt_sizemap_creator_t* creator, const double centre[3],
                                                      double radius, double size) {
  // A zero radius is accepted and leaves a sphere containing just its centre.
  if (creator == nullptr || centre == nullptr || !Finite(centre, 3) || !UsableSize(radius) || !UsableSize(size)) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  if (!Record(creator->settings.get(), "sizemap_creator_add_constraint_on_sphere",
              {Text(centre, 3), Text(radius), Text(size)})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (const int failure = ScriptedFailure(creator->settings.get(), "sizemap_creator_add_constraint_on_sphere")) {
    return failure;
  }
  return AddConstraint(creator, [&](tarnvelt_sizemap_constraint_t& c) {
    c.shape = tarnvelt_sizemap_constraint_t::kSphere;
    c.points = {{centre[0], centre[1], centre[2]}};
    c.radius = radius;
    c.size = size;
  });
}

// Each successful call replaces the previous default, whereas shape constraints accumulate. A size
// of zero in effect switches the default off, because SizeAt requires a positive one.
int tarnvelt_sizemap_creator_add_constraint_default(tarnvelt_sizemap_creator_t* creator, double size) {
  if (creator == nullptr || !UsableSize(size)) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (!Record(creator->settings.get(), "sizemap_creator_add_constraint_default", {Text(size)})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (const int failure = ScriptedFailure(creator->settings.get(), "sizemap_creator_add_constraint_default")) {
    return failure;
  }
  creator->hasDefault = true;
  creator->defaultSize = size;
  return TARNVELT_STATUS_OK;
}

// The map is a snapshot: constraints and default are copied, so later changes to the creator reach
// only maps generated after them. The creator keeps ownership and the caller gets a borrowed
// pointer.
tarnvelt_sizemap_t* tarnvelt_sizemap_creator_generate_sizemap(tarnvelt_sizemap_creator_t* creator) {
  if (creator == nullptr) return nullptr;
  try {
    auto map = std::make_unique<tarnvelt_sizemap_t>();
    // This link marks the map as generated: tarnvelt_sizemap_delete refuses it, and the surface
    // mesher reads it through SizeAt instead of a callback.
    map->creator = creator;
    map->constraints = creator->constraints;
    map->hasDefault = creator->hasDefault;
    map->defaultSize = creator->defaultSize;
    // Room is made before the call is recorded, so that no allocation for the list can fail after
    // that.
    creator->generated.reserve(creator->generated.size() + 1);
    if (!Record(creator->settings.get(), "sizemap_creator_generate_sizemap", {}) ||
        ScriptedFailure(creator->settings.get(), "sizemap_creator_generate_sizemap") != 0) {
      return nullptr;
    }
    creator->generated.push_back(std::move(map));  // cannot throw after the reserve
    // The pointer stays valid as the list grows, because growth moves the owning pointers and not
    // the maps themselves.
    return creator->generated.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // extern "C"
