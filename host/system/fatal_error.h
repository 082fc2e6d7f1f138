#pragma once
// Fatal programming errors of the host system library (a broken precondition, such as a
// collection position outside its range).
#include <stdexcept>
#include <string>

// Reports a broken condition and does not return. In production it writes the condition,
// the source file and the line to the standard error stream and aborts the process. While
// the throwing mode is on (tests only, see QORFatalErrorThrowScope) it throws a
// QORFatalError carrying the three texts and the code instead. Null texts are shown empty.
[[noreturn]] void QORFatalErrorSimple(const char* condition, const char* file, const char* line, int code);

// What QORFatalErrorSimple throws in the throwing mode.
class QORFatalError : public std::logic_error {
 public:
  QORFatalError(std::string condition, std::string file, std::string line, int code);
  const std::string& Condition() const { return condition_; }
  const std::string& File() const { return file_; }
  const std::string& Line() const { return line_; }
  int Code() const { return code_; }

 private:
  std::string condition_;
  std::string file_;
  std::string line_;
  int code_;
};

// Switches the throwing mode of QORFatalErrorSimple on for the whole process and returns
// the previous mode. Meant for tests of position errors.
bool QORSetFatalErrorThrows(bool throws);

// Turns the throwing mode on for its lifetime and restores the previous mode after.
class QORFatalErrorThrowScope {
 public:
  QORFatalErrorThrowScope() : previous_(QORSetFatalErrorThrows(true)) {}
  ~QORFatalErrorThrowScope() { QORSetFatalErrorThrows(previous_); }
  QORFatalErrorThrowScope(const QORFatalErrorThrowScope&) = delete;
  QORFatalErrorThrowScope& operator=(const QORFatalErrorThrowScope&) = delete;

 private:
  bool previous_;
};

// The source line of the caller as a text, for the third argument of QORFatalErrorSimple.
#define QOR_FATAL_LINE_TEXT_(x) #x
#define QOR_FATAL_LINE_TEXT(x) QOR_FATAL_LINE_TEXT_(x)
#define QOR_FATAL_ERROR(condition) QORFatalErrorSimple(condition, __FILE__, QOR_FATAL_LINE_TEXT(__LINE__), 0)
