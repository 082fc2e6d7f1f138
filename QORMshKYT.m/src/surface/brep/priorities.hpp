#pragma once
// The priority tables of a composition, filled from the user's priority constraints on
// domains and faces, the priorities read through the part trees, and the test that keeps
// two components apart when the faces between them outrank both.
#include <cstdint>

#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// Empties both tables and fills them from the constraint store: each domain (face)
// priority goes to the record whose original id is its handle; a later constraint for
// the same record overwrites. A handle that is no record's original id is skipped with
// the warning (code 1) "Priority constraint on unknown domain <h> ignored" ("... unknown
// face ...").
void BuildPriorityTables(Composition& c);

// The highest table value over the record and every record below it in its part tree
// (ids absent from the table count for nothing); 0 when none is in the table.
std::uint32_t DomainPriority(Composition& c, int d);
std::uint32_t FacePriority(Composition& c, int f);

// 0 unless the component is resolved with a non-empty domain set; else the highest
// DomainPriority over its valid domains.
std::uint32_t ComponentDomainPriority(Composition& c, int id);
// The highest DomainPriority over its valid seen domains; 0 when it sees none.
std::uint32_t ComponentSeenDomainPriority(Composition& c, int id);

// Over the active triangles of b's boundary that have a on their other side: true as
// soon as one has no valid topo face, or its topo face (each face looked at once) has
// priority 0 or a priority below the domain priority of a or of b; false otherwise,
// also when no active triangle lies between them.
bool IsMergeAllowedByFacePriorities(Composition& c, int a, int b);

}  // namespace kyt::surface::BrepConsolidation
