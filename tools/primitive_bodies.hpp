#pragma once
// The three primitive bodies the CAD road is checked and measured on, as the modeler's
// builders make them (host/geometry/builders.h): the cube [0, L]^3, the cylinder of
// radius R about the z axis from z = 0 to z = H, and the sphere of radius R about the
// origin. Shared by make_primitive, which writes them, and by those that mesh them or
// compare a mesh with the body's exact surface and volume: the mesh checker, the
// end-to-end benchmark and the tests.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "host/geometry/builders.h"

namespace kyt::tools {

struct PrimitiveBody {
  enum class Kind { kBox, kCylinder, kSphere };
  Kind kind = Kind::kBox;
  double size = 0.0;    // box: the side L; cylinder and sphere: the radius R
  double height = 0.0;  // cylinder only: H

  const char* Name() const { return kind == Kind::kBox ? "box" : kind == Kind::kCylinder ? "cylinder" : "sphere"; }

  // The body's exact volume: L^3, pi R^2 H, 4/3 pi R^3.
  double Volume() const {
    constexpr double kPi = 3.14159265358979323846;
    if (kind == Kind::kBox) return size * size * size;
    if (kind == Kind::kCylinder) return kPi * size * size * height;
    return 4.0 / 3.0 * kPi * size * size * size;
  }

  // The distance of p from the body's surface, through the equations of its faces (plane,
  // cylinder or sphere), each within its own range: exact for a point on or near the
  // surface, which is what a mesh's boundary vertices must be.
  double SurfaceDistance(const std::array<double, 3>& p) const {
    if (kind == Kind::kBox) {
      const double half = 0.5 * size;
      double m = 0.0;
      for (const double c : p) m = std::max(m, std::abs(c - half));
      return std::abs(m - half);
    }
    if (kind == Kind::kSphere) return std::abs(std::hypot(p[0], p[1], p[2]) - size);
    // A slack of a few ulps of the body's size keeps a point on the rim within both ranges.
    const double slack = 1e-12 * std::max(size, height);
    const double r = std::hypot(p[0], p[1]);
    double d = std::numeric_limits<double>::infinity();
    if (p[2] >= -slack && p[2] <= height + slack) d = std::abs(r - size);
    if (r <= size + slack) d = std::min({d, std::abs(p[2]), std::abs(p[2] - height)});
    return d;
  }
};

// The body made by the modeler's builder in `factory`.
inline QORBody* BuildPrimitiveBody(QORGeoFactory& factory, const PrimitiveBody& body) {
  if (body.kind == PrimitiveBody::Kind::kBox) {
    const double lo[3] = {0, 0, 0}, hi[3] = {body.size, body.size, body.size};
    return QORGeoBuilders::MakeBox(factory, lo, hi);
  }
  if (body.kind == PrimitiveBody::Kind::kCylinder) return QORGeoBuilders::MakeCylinder(factory, body.size, body.height);
  return QORGeoBuilders::MakeSphere(factory, body.size);
}

// Reads "--box L", "--cylinder R H" or "--sphere R" at argv[i] (i moves past the lengths);
// false, with `error` set, for another flag or a length that is not positive and finite.
inline bool ReadPrimitiveBody(int argc, char** argv, int& i, PrimitiveBody& body, std::string& error) {
  const std::string flag = argv[i];
  int lengths = 0;
  if (flag == "--box") body.kind = PrimitiveBody::Kind::kBox, lengths = 1;
  if (flag == "--cylinder") body.kind = PrimitiveBody::Kind::kCylinder, lengths = 2;
  if (flag == "--sphere") body.kind = PrimitiveBody::Kind::kSphere, lengths = 1;
  if (lengths == 0) {
    error = "unknown argument " + flag;
    return false;
  }
  double values[2] = {0.0, 0.0};
  for (int j = 0; j < lengths; ++j) {
    char* end = nullptr;
    const char* text = i + 1 < argc ? argv[i + 1] : "";
    values[j] = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(values[j]) || !(values[j] > 0.0)) {
      error = flag + " takes " + std::to_string(lengths) + " positive length" + (lengths > 1 ? "s" : "");
      return false;
    }
    ++i;
  }
  body.size = values[0];
  body.height = values[1];
  return true;
}

}  // namespace kyt::tools
