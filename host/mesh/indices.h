#pragma once
// Tags and the index types of the host mesh library.
//
// Each index is its own 32-bit type: public overloads differ only in the kind of index they
// take (a vertex or an element, a domain or a face), so the kinds must not convert into
// one another. Construction from an int is explicit; Value() gives the int back.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

// A user tag. Records store it as a 32-bit int; the conversion happens at the record.
using QORMshTag = std::uint32_t;

#define QOR_MSH_DEFINE_INDEX(Name)                                                  \
  class Name {                                                                      \
   public:                                                                          \
    constexpr Name() = default;                                                     \
    constexpr explicit Name(std::int32_t value) : value_(value) {}                  \
    constexpr std::int32_t Value() const { return value_; }                         \
    friend constexpr bool operator==(Name a, Name b) = default;                     \
    friend constexpr auto operator<=>(Name a, Name b) = default;                    \
                                                                                    \
   private:                                                                         \
    std::int32_t value_ = 0;                                                        \
  };                                                                                \
  template <>                                                                       \
  struct std::hash<Name> {                                                          \
    std::size_t operator()(Name i) const noexcept { return std::hash<std::int32_t>{}(i.Value()); } \
  };

QOR_MSH_DEFINE_INDEX(QORMshVertexIndex)
QOR_MSH_DEFINE_INDEX(QORMshElementIndex)
QOR_MSH_DEFINE_INDEX(QORMshTopoDomainIndex)
QOR_MSH_DEFINE_INDEX(QORMshTopoFaceIndex)
QOR_MSH_DEFINE_INDEX(QORMshTopoEdgeIndex)
QOR_MSH_DEFINE_INDEX(QORMshTopoVertexIndex)

#undef QOR_MSH_DEFINE_INDEX
