#pragma once
// The host's message record: what a mesher reports to its host application (log lines,
// warnings, errors, progress), with optional attached integer and real data.
#include <cstdint>
#include <string>
#include <vector>

#include "host/mesh/status.h"

class QORMshMessage {
 public:
  // Severities as the host reads them. The record stores whatever it is given; a value
  // outside these three is shown by hosts as a plain log line.
  static constexpr std::int32_t kSeverityLog = 0;
  static constexpr std::int32_t kSeverityWarning = 1;
  static constexpr std::int32_t kSeverityError = 2;

  QORMshMessage();
  ~QORMshMessage();
  QORMshMessage(const QORMshMessage&);
  QORMshMessage& operator=(const QORMshMessage&);
  QORMshMessage(QORMshMessage&&) noexcept;
  QORMshMessage& operator=(QORMshMessage&&) noexcept;

  void SetCode(std::int32_t code);
  void SetSeverity(std::int32_t severity);
  // Which component raised the message (a mesher uses one fixed value for all of its own).
  void SetOrigin(std::int32_t origin);
  // A null text sets an empty description.
  void SetDescription(const char* text);
  void SetDescription(const std::string& text);

  std::int32_t GetCode() const;
  std::int32_t GetSeverity() const;
  std::int32_t GetOrigin() const;
  const std::string& GetDescription() const;

  // The record's identification pair, in the record's own order: first the origin, then
  // the code. Log writers print the pair only when the second value is non-zero.
  void GetIdentification(std::int32_t& first, std::int32_t& second) const;

  // Attach a copy of `count` values; count 0 detaches the array. A negative count, or a
  // null array with a positive count, returns QOR_E_FAIL and leaves the record unchanged.
  // Memory exhaustion throws std::bad_alloc, as every other setter of the record may.
  QORMshStatus SetAttachedData(std::int32_t count, const std::int32_t* values);
  QORMshStatus SetAttachedData(std::int32_t count, const double* values);

  // The attached array and its length; (0, null) when none is attached. The pointer stays
  // valid until the array is replaced or the record destroyed.
  void GetAttachedData(std::int32_t& count, const std::int32_t*& values) const;
  void GetAttachedData(std::int32_t& count, const double*& values) const;

 private:
  std::int32_t code_ = 0;
  std::int32_t severity_ = kSeverityLog;
  std::int32_t origin_ = 0;
  std::string description_;
  std::vector<std::int32_t> ints_;
  std::vector<double> doubles_;
};
