#pragma once
// A lazy walk: a coroutine whose body runs only as far as the next value. A creation
// function (a coroutine returning Generator<T>) copies its arguments into the generator
// and runs nothing; the consumer then follows one order:
//
//   Generator<int> g = Make(kernel);
//   g.resume();                       // runs the body up to the first value (or its end)
//   while (!g.done()) {
//     use(g.value());
//     g.resume();
//   }
//                                     // destruction releases the body's state
//
// The current value is held by the generator: the first is constructed in place, each
// later one assigned over it. value() is valid until the next resume or the destruction;
// a consumer that keeps a value copies it. An exception that escapes the body finishes
// the generator and propagates out of the resume call. A default-constructed generator
// holds no body and counts as finished. Destruction is allowed at any point (before the
// first resume, at a value, or after the end) and never runs more of the body.
//
// A generator runs on the thread that resumes it; what the body reads must not change
// while the generator is unfinished.
#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace kyt::kernel {

template <class T>
class Generator {
 public:
  struct promise_type {
    std::optional<T> current;
    std::exception_ptr error;

    Generator get_return_object() { return Generator(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(const T& v) {
      Store(v);
      return {};
    }
    std::suspend_always yield_value(T&& v) {
      Store(std::move(v));
      return {};
    }
    void return_void() noexcept {}
    // The body's locals are already destroyed here; the frame waits at its final point.
    void unhandled_exception() noexcept { error = std::current_exception(); }

   private:
    template <class U>
    void Store(U&& v) {
      if (current.has_value()) {
        *current = std::forward<U>(v);
      } else {
        current.emplace(std::forward<U>(v));
      }
    }
  };

  Generator() noexcept = default;
  Generator(Generator&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Generator& operator=(Generator&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  ~Generator() { Reset(); }

  // True when the generator holds a body (finished or not).
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Runs the body to its next value or to its end; rethrows what escaped the body. A
  // finished or empty generator must not be resumed (nothing happens if it is).
  void resume() {
    assert(!done() && "resume of a finished generator");
    if (done()) return;
    handle_.resume();
    if (std::exception_ptr error = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(error);
  }

  // True once the body has ended (or let an exception escape), and for an empty generator.
  bool done() const noexcept { return handle_ == nullptr || handle_.done(); }

  // The current value: only after a resume that did not finish the generator.
  const T& value() const {
    assert(!done() && handle_.promise().current.has_value());
    return *handle_.promise().current;
  }

 private:
  using Handle = std::coroutine_handle<promise_type>;
  explicit Generator(Handle h) noexcept : handle_(h) {}
  void Reset() noexcept {
    if (handle_) handle_.destroy();
    handle_ = nullptr;
  }

  Handle handle_ = nullptr;
};

}  // namespace kyt::kernel
