#pragma once
// A reader of the ASCII ".sol" files the debug exports write: "SolAtVertices", the vertex
// count, the type line ("1 1" a scalar, "1 3" a symmetric tensor of six values), then one
// entry per vertex. Throws std::runtime_error on a file it cannot read.
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kyt::tools {

inline std::vector<std::vector<double>> ReadSolutionFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string word;
  while (in >> word && word != "SolAtVertices") {
  }
  int count = 0, fields = 0, type = 0;
  if (!(in >> count >> fields >> type) || count < 0 || fields != 1 || (type != 1 && type != 3)) {
    throw std::runtime_error("no SolAtVertices block in " + path);
  }
  const int width = type == 1 ? 1 : 6;
  std::vector<std::vector<double>> entries(static_cast<std::size_t>(count), std::vector<double>(width));
  for (auto& e : entries) {
    for (double& x : e) {
      if (!(in >> x)) throw std::runtime_error("short SolAtVertices block in " + path);
    }
  }
  return entries;
}

}  // namespace kyt::tools
