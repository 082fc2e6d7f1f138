#pragma once
// Orthonormalisation of three vectors (Gram-Schmidt in the order a, b, c).
namespace kyt::kernel {

// u, v, w = the orthonormalised a, b, c; the outputs may alias the inputs. 0 when a or
// the remainder of b or c vanishes (nothing written then), and also when the written
// result is not orthogonal to within 0.1 in each pairwise product (the outputs are
// written then). 1 on success.
int OrthonormalizeBasis(const double* a, const double* b, const double* c, double* u, double* v, double* w);

}  // namespace kyt::kernel
