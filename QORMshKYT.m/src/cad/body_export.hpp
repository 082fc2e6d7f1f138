#pragma once
// The debug export of the imported bodies into one geometry container file.
#include <string>

namespace kyt::kernel {
class Bridge;
}

namespace kyt::cad {

// Copies every body the bridge imported, in registration order, into a new geometry
// container and saves it to `fileName`. Throws kernel::KernelException: "cannot create
// VDN factory", "corrupted data" for a copy the modeler does not give back as a body,
// the modeler's own message for an error it raises, and "cannot save VDN factory" when
// the file cannot be written; std::bad_alloc when memory ran out.
void AddBodiesToCommonFactory(kernel::Bridge& bridge, const std::string& fileName);

}  // namespace kyt::cad
