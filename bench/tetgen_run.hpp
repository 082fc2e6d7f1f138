#pragma once
// TetGen side by side with the volume benchmarks: runs the program on an OFF file, keeps
// its printed timings and reads its .node / .ele output into tools/volume_mesh_report.hpp
// arrays (the input triangles as the boundary: with -Y TetGen keeps the input vertices
// first, in their order). When it cannot run, `reason` says why.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/volume_mesh_report.hpp"

namespace kyt::bench {

struct TetgenRun {
  bool ran = false;
  std::string reason;  // why it did not run
  std::map<std::string, double> seconds;  // "Refinement", "Optimization", ... as printed
  tools::VolumeMeshArrays mesh;
  double Seconds(const std::string& what) const {
    const auto found = seconds.find(what);
    return found == seconds.end() ? 0.0 : found->second;
  }
};

namespace tetgen_detail {

inline bool Executable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

inline std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The next line that is neither blank nor a comment ('#' first); false at the end.
inline bool NextDataLine(std::istream& in, std::string& line) {
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') return true;
  }
  return false;
}

// The head line of a node or element file: its count n and a second field that must be
// `second` (3 dimensions, 4 corners); false for another. n stays 0 without a head line.
inline bool ReadCountLine(std::istream& in, int second, long& n) {
  std::string line;
  if (!NextDataLine(in, line)) return true;
  std::istringstream head(line);
  int field = 0;
  return (head >> n >> field) && field == second;
}

// "<n> 3 ..." then "<index> x y z"; indices mapped to 0-based positions.
inline bool ReadNodes(const std::string& path, std::vector<std::array<double, 3>>& points, std::map<long, int>& index) {
  std::ifstream in(path);
  long n = 0;
  if (!ReadCountLine(in, 3, n)) return false;
  points.clear();
  std::string line;
  for (long i = 0; i < n && NextDataLine(in, line);) {
    std::istringstream row(line);
    long id = 0;
    std::array<double, 3> p{};
    if (!(row >> id >> p[0] >> p[1] >> p[2])) return false;
    index[id] = static_cast<int>(points.size());
    points.push_back(p);
    ++i;
  }
  return static_cast<long>(points.size()) == n;
}

inline bool ReadElements(const std::string& path, const std::map<long, int>& index,
                         std::vector<std::array<int, 4>>& tetrahedra) {
  std::ifstream in(path);
  long n = 0;
  if (!ReadCountLine(in, 4, n)) return false;
  tetrahedra.clear();
  std::string line;
  for (long i = 0; i < n && NextDataLine(in, line);) {
    std::istringstream row(line);
    long id = 0;
    long v[4];
    if (!(row >> id >> v[0] >> v[1] >> v[2] >> v[3])) return false;
    std::array<int, 4> t{};
    for (int j = 0; j < 4; ++j) {
      const auto found = index.find(v[j]);
      if (found == index.end()) return false;
      t[static_cast<std::size_t>(j)] = found->second;
    }
    tetrahedra.push_back(t);
    ++i;
  }
  return static_cast<long>(tetrahedra.size()) == n;
}

}  // namespace tetgen_detail

// Runs `program -<switches> <off>` (the output goes next to the OFF file as <base>.1.*);
// `triangles` are the OFF's triangles (0-based), the boundary of the result.
inline TetgenRun RunTetgen(const std::string& program, const std::string& switches, const std::string& off,
                           const std::vector<std::array<int, 3>>& triangles) {
  TetgenRun run;
  if (!tetgen_detail::Executable(program)) {
    run.reason = program + " not found";
    return run;
  }
  const std::string command = tetgen_detail::Quoted(program) + " -" + switches + " " + tetgen_detail::Quoted(off) + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    run.reason = "cannot start " + program;
    return run;
  }
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.reason = program + " failed (status " + std::to_string(status) + ")";
    return run;
  }
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" seconds:");
    if (at == std::string::npos) continue;
    std::size_t first = line.find_first_not_of(' ');
    run.seconds[line.substr(first, at - first)] = std::strtod(line.c_str() + at + 9, nullptr);
  }
  const std::string base = off.substr(0, off.rfind('.'));
  std::map<long, int> index;
  if (!tetgen_detail::ReadNodes(base + ".1.node", run.mesh.points, index)) {
    run.reason = "cannot read " + base + ".1.node";
    return run;
  }
  if (!tetgen_detail::ReadElements(base + ".1.ele", index, run.mesh.tetrahedra)) {
    run.reason = "cannot read " + base + ".1.ele";
    return run;
  }
  run.mesh.boundary = triangles;
  run.mesh.orientedBoundary = true;
  run.ran = true;
  return run;
}

}  // namespace kyt::bench
