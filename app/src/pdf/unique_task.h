// A move-only callable, for one-shot work that owns what it captured.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace norvane {

template <class Sig>
class UniqueTask;

template <class R, class... A>
class UniqueTask<R(A...)> {
 public:
  UniqueTask() = default;
  // The constraint keeps this template from accepting a UniqueTask itself, so moving one goes to
  // the move constructor instead of wrapping a task inside another.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueTask>>>
  UniqueTask(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}
  UniqueTask(UniqueTask&&) noexcept = default;
  UniqueTask& operator=(UniqueTask&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  // An empty or moved-from task has a null `impl_`, so the caller must know there is a callable
  // before calling. The call doesn't empty the task.
  R operator()(A... args) { return impl_->call(std::forward<A>(args)...); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(A... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    R call(A... args) override { return fn(std::forward<A>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace norvane
