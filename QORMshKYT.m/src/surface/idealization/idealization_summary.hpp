#pragma once
// The debug summary of an idealization run, filled component by component.
namespace kyt::kernel {

struct IdealizationSummary {
  int entirelyIdealized = 0;
  int partiallyIdealized = 0;
  int withProblems = 0;       // partially idealized with selected tetrahedra left in place
  int createdSubdomains = 0;
  int swappedTetras = 0;
  double swappedVolume = 0;   // in the caller's units
  int notSwapped = 0;
};

}  // namespace kyt::kernel
