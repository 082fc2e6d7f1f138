#pragma once
// Test seam of the relaxation cascade: while a probe is installed on the calling thread,
// every VertexMorphContext::Relax call resets it and records the operators it ran. The
// library never installs one.
#include <string>
#include <vector>

namespace kyt::volume {

struct RelaxProbe {
  std::vector<std::string> operators;  // the cascade's operators in call order
  std::vector<bool> changed;           // parallel to operators: it changed the mesh
  // The edge CollapseShortEdgeInDirection chose last (0: none), whether or not it
  // collapsed it; not reset by Relax.
  int shortEdge = 0;
};

void SetRelaxProbe(RelaxProbe* probe);
RelaxProbe* CurrentRelaxProbe();

}  // namespace kyt::volume
