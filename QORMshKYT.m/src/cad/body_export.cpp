/*
 * Copies the bridge's bodies one at a time into a fresh geometry container through the modeler's
 * datumiser, then saves the container to a file. The configuration and the container are made once
 * and serve each copy, while the topological data and the datumiser live for one body only. The
 * first failure ends the loop, so a container with some bodies missing is not saved.
 */
#include "cad/body_export.hpp"

#include <memory>
#include <new>

#include "bridge/bridge.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/geometry.h"

namespace kyt::cad {

namespace {

// Geometric tolerance of the container, in model units.
constexpr double kContainerTolerance = 0.001;

struct ConfigurationReleaser {
  void operator()(QORSoftwareConfiguration* c) const noexcept { c->Release(); }
};
struct ContainerCloser {
  void operator()(QORVDNContainer* c) const noexcept { QORCloseVDNContainer(c); }
};
struct DatumiserReleaser {
  void operator()(QORPGMBodyDatumiser* d) const noexcept { d->Release(); }
};

void CopyBody(kernel::Bridge& bridge, QORVDNContainer* container, QORSoftwareConfiguration* configuration,
              const QORBody* body) {
  const void* address = body;
  kernel::LogLine(bridge, 1, "Adding QORBody ", address, " into common factory");
  auto data = std::make_unique<QORTopData>(configuration);
  // Declared after `data`, so it is released first, while the data it was given still exists.
  std::unique_ptr<QORPGMBodyDatumiser, DatumiserReleaser> datumiser(
      QORPGMCreateBodyDatumiser(container, body, data.get(), 0));
  kernel::LogLine(bridge, 1, "Running datumiser on body ", address);
  datumiser->SetTransformation(QORTransformation::Identity());
  datumiser->Run();
  // The cast gives null for a null result too, so a missing copy and one of another kind both
  // throw.
  if (dynamic_cast<QORBody*>(datumiser->GetResult()) == nullptr) throw kernel::KernelException("corrupted data");
}

}  // namespace

void AddBodiesToCommonFactory(kernel::Bridge& bridge, const std::string& fileName) {
  std::unique_ptr<QORSoftwareConfiguration, ConfigurationReleaser> configuration(QORSoftwareConfiguration::New());
  // Declared after the configuration, so the container is closed before the configuration is
  // released.
  std::unique_ptr<QORVDNContainer, ContainerCloser> container(QORCreateVDNContainer(kContainerTolerance));
  if (!container) throw kernel::KernelException("cannot create VDN factory");
  for (const QORBody* body : bridge.cad.bodies) {
    try {
      CopyBody(bridge, container.get(), configuration.get(), body);
    } catch (const QORGeometryError& error) {
      throw kernel::KernelException(error.what());
    }
  }
  if (QORVDNDebug::Save(container.get(), fileName.c_str(), 1, 999) != 0) {
    throw kernel::KernelException("cannot save VDN factory");
  }
}

}  // namespace kyt::cad
