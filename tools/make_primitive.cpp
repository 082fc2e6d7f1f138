// make_primitive: writes a geometry container (.NVDN) holding one primitive body, for the
// job runner's CAD road (`kyt_run record FILE.NVDN`).
//
//   make_primitive --box L -o FILE          the cube [0, L]^3
//   make_primitive --cylinder R H -o FILE   radius R about the z axis, from z = 0 to z = H
//   make_primitive --sphere R -o FILE       radius R about the origin
//
// The bodies are the modeler's own builders (host/geometry/builders.h), saved as they are.
// Exit status: 0 when the file was written, 1 for a usage error, 2 when it could not be.
#include <exception>
#include <iostream>
#include <string>

#include "host/geometry/geometry.h"
#include "tools/primitive_bodies.hpp"

namespace {

constexpr double kTolerance = 1e-6;

int UsageError(const std::string& text) {
  std::cerr << "make_primitive: " << text << "\n"
               "usage: make_primitive (--box L | --cylinder R H | --sphere R) -o FILE\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  kyt::tools::PrimitiveBody body;
  bool haveBody = false;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o") {
      if (i + 1 >= argc) return UsageError("-o takes a file name");
      output = argv[++i];
      continue;
    }
    if (haveBody) return UsageError("one body only");
    std::string error;
    if (!kyt::tools::ReadPrimitiveBody(argc, argv, i, body, error)) return UsageError(error);
    haveBody = true;
  }
  if (!haveBody) return UsageError("no body given");
  if (output.empty()) return UsageError("no output file given");

  QORGeoFactory* factory = QORCreateVDNContainer(kTolerance);
  if (factory == nullptr) {
    std::cerr << "make_primitive: no container\n";
    return 2;
  }
  int status = 0;
  try {
    kyt::tools::BuildPrimitiveBody(*factory, body);
    status = QORVDNDebug::Save(factory, output.c_str(), 1, 999);
  } catch (const std::exception& e) {
    std::cerr << "make_primitive: " << e.what() << '\n';
    status = -1;
  }
  QORCloseVDNContainer(factory);
  if (status != 0) {
    std::cerr << "make_primitive: could not write " << output << '\n';
    return 2;
  }
  return 0;
}
