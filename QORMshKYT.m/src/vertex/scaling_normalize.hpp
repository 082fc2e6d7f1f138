#pragma once
// The normalisation of the model: a cube around the model, √2 times its largest extent,
// is mapped onto [0, L] on each axis by one power-of-two factor, L a power of two chosen
// from the numerical resolution. Every later step works in these units.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex::Scaling {

// Maps the kernel's vertices into normalised units and writes the new record (offset,
// factor, input box, kernel box). `resolution` is in the units of the input; zero or
// less asks for the largest range, 2^32. Throws VertexException "Input mesh contains
// bogus data", with every coordinate unchanged, when a coordinate is infinite or NaN or
// when the vertices span no finite, positive extent (all coincide, or so close that the
// factor overflows). A record left by an earlier run is undone first.
void Normalize(kernel::Kernel& k, double resolution);

}  // namespace kyt::vertex::Scaling
