#include "host/mesh/records.h"

namespace {

constexpr int kVertexCounts[15] = {0, 2, 3, 3, 6, 4, 9, 4, 10, 8, 27, 6, 18, 5, 14};
constexpr int kCornerCounts[15] = {0, 2, 2, 3, 3, 4, 4, 4, 4, 8, 8, 6, 6, 5, 5};

}  // namespace

int QORMshElementVertexCount(std::int32_t type) { return type >= 0 && type <= 14 ? kVertexCounts[type] : 0; }

int QORMshElementCornerCount(std::int32_t type) { return type >= 0 && type <= 14 ? kCornerCounts[type] : 0; }
