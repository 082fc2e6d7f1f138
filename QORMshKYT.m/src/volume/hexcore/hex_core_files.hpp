#pragma once
// The diagnostic files of the hexahedral core that it writes itself (the Gamma mesh files
// go through the kernel's debug writers).
#include <string>

namespace kyt::volume {

// "<directory>/hexcore.movie": one line per iteration j = 1 .. count (none below 1),
// "<stem>.meshb <stem>.sol <stem>.jpg" with stem directory + "/" + name + j.
// std::runtime_error "File '<path>' could not be opened" when it cannot be created.
void WriteMovieScript(const std::string& directory, const std::string& name, int count);

}  // namespace kyt::volume
