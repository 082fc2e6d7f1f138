#pragma once
// The host's text type for file names and labels. It holds UTF-8; a narrow path from the
// C++ side is taken as it is.
#include <string>
#include <utility>

class QORUnicodeString {
 public:
  QORUnicodeString() = default;
  // Implicit, so that a narrow path can be passed where a host string is expected. A null
  // text gives an empty string.
  QORUnicodeString(const char* text) : text_(text != nullptr ? text : "") {}
  explicit QORUnicodeString(std::string text) : text_(std::move(text)) {}

  bool IsEmpty() const { return text_.empty(); }
  // Length in bytes of the UTF-8 form.
  int GetLengthInByte() const { return static_cast<int>(text_.size()); }
  const std::string& ConvertToUTF8() const { return text_; }
  const char* CastToCharPtr() const { return text_.c_str(); }

  bool operator==(const QORUnicodeString& other) const = default;

 private:
  std::string text_;
};
