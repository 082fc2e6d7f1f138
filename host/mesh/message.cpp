#include "host/mesh/message.h"

namespace {

template <class T>
QORMshStatus AssignAttached(std::vector<T>& target, std::int32_t count, const T* values) {
  if (count < 0 || (count > 0 && values == nullptr)) return QOR_E_FAIL;
  target.assign(values, values + count);
  return QOR_S_OK;
}

template <class T>
void ReadAttached(const std::vector<T>& source, std::int32_t& count, const T*& values) {
  count = static_cast<std::int32_t>(source.size());
  values = source.empty() ? nullptr : source.data();
}

}  // namespace

QORMshMessage::QORMshMessage() = default;
QORMshMessage::~QORMshMessage() = default;
QORMshMessage::QORMshMessage(const QORMshMessage&) = default;
QORMshMessage& QORMshMessage::operator=(const QORMshMessage&) = default;
QORMshMessage::QORMshMessage(QORMshMessage&&) noexcept = default;
QORMshMessage& QORMshMessage::operator=(QORMshMessage&&) noexcept = default;

void QORMshMessage::SetCode(std::int32_t code) { code_ = code; }
void QORMshMessage::SetSeverity(std::int32_t severity) { severity_ = severity; }
void QORMshMessage::SetOrigin(std::int32_t origin) { origin_ = origin; }
void QORMshMessage::SetDescription(const char* text) {
  if (text == nullptr) {
    description_.clear();
  } else {
    description_ = text;
  }
}
void QORMshMessage::SetDescription(const std::string& text) { description_ = text; }

std::int32_t QORMshMessage::GetCode() const { return code_; }
std::int32_t QORMshMessage::GetSeverity() const { return severity_; }
std::int32_t QORMshMessage::GetOrigin() const { return origin_; }
const std::string& QORMshMessage::GetDescription() const { return description_; }

void QORMshMessage::GetIdentification(std::int32_t& first, std::int32_t& second) const {
  first = origin_;
  second = code_;
}

QORMshStatus QORMshMessage::SetAttachedData(std::int32_t count, const std::int32_t* values) {
  return AssignAttached(ints_, count, values);
}
QORMshStatus QORMshMessage::SetAttachedData(std::int32_t count, const double* values) {
  return AssignAttached(doubles_, count, values);
}

void QORMshMessage::GetAttachedData(std::int32_t& count, const std::int32_t*& values) const {
  ReadAttached(ints_, count, values);
}
void QORMshMessage::GetAttachedData(std::int32_t& count, const double*& values) const {
  ReadAttached(doubles_, count, values);
}
