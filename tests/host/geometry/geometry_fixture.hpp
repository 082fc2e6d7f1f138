#pragma once
// Walks builder bodies through the modeler's public calls only: a summary of their
// topology and a list of evaluations, so that two bodies (a source and its copy, a saved
// and a loaded one) can be compared.
#include <set>
#include <string>
#include <vector>

#include "host/geometry/geometry.h"

namespace kyt::test {

struct TopologySummary {
  int volumes = 0, freeFaces = 0, wires = 0;  // domains by dimension
  int faces = 0, edges = 0, vertices = 0;     // distinct cells reached
  // Per volume in domain order, the orientations of its bounding faces.
  std::vector<std::vector<short>> faceOrientations;
  // Per face in the order reached, the orientations of its edges, then 'v' per vertex.
  std::vector<std::string> faceBoundaries;
  std::vector<unsigned> tags;  // of every cell reached, in the order reached
  bool operator==(const TopologySummary&) const = default;
};

TopologySummary Summarise(const QORBody& body);

// Every face reached, in the order reached (volumes first, then free faces).
std::vector<const QORFace*> FacesOf(const QORBody& body);

// Evaluations at fixed samples: every exact face's surface at points of its edges'
// p-curves, every edge's curve, every discrete carrier's vertices and every polyline's
// points, in a fixed order.
std::vector<double> Evaluations(const QORBody& body);

// The builders' bodies, made in `factory`.
std::vector<QORBody*> AllBuilderBodies(QORGeoFactory& factory);

}  // namespace kyt::test
