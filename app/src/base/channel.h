// Reply channels between threads: any number of messages, no capacity limit, closed
// when the last sender goes. The receiving end can wait or look without waiting.
//
// A channel is read by the window unless it is made otherwise: each value sent, and its
// closing, wakes the window (base/window_wake.h), which looks at its channels in the
// frame that follows. So an answer never waits for the pointer to move, whoever sends it
// and however it was added. A channel that a thread other than the window waits on (the
// PDF thread, the edits thread, a blocking call) is made with make_thread_channel and
// wakes nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/window_wake.h"

namespace norvane {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex m;
  std::condition_variable cv;
  std::deque<T> queue;
  int senders = 1;
  bool receiver_alive = true;
  bool wakes_window = true;  // the window reads it: a value or the close wakes it
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      close();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard<std::mutex> g(s_->m);
      ++s_->senders;
    }
  }
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Delivers the value; false when the receiver has gone (the value is dropped).
  bool send(T value) {
    if (!s_) return false;
    {
      std::lock_guard<std::mutex> g(s_->m);
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
      s_->cv.notify_one();
    }
    // After the lock: the window, woken, takes the value at once.
    if (s_->wakes_window) wake_window();
    return true;
  }

  void close() {
    if (!s_) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> g(s_->m);
      if (--s_->senders == 0) {
        s_->cv.notify_all();
        // Closed without a value (a fault, a thread that ended) is an answer too.
        wake = s_->wakes_window && s_->receiver_alive;
      }
    }
    s_.reset();
    if (wake) wake_window();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

enum class Poll { Value, Empty, Closed };

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Waits for the next value; none when every sender has gone without one.
  std::optional<T> recv() {
    if (!s_) return std::nullopt;
    std::unique_lock<std::mutex> g(s_->m);
    s_->cv.wait(g, [&] { return !s_->queue.empty() || s_->senders == 0; });
    if (s_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::in_place, std::move(s_->queue.front()));
    s_->queue.pop_front();
    return v;
  }

  // Looks without waiting: a value (moved into `out`), nothing yet, or closed.
  Poll try_recv(std::optional<T>& out) {
    out.reset();
    if (!s_) return Poll::Closed;
    std::lock_guard<std::mutex> g(s_->m);
    if (!s_->queue.empty()) {
      out.emplace(std::move(s_->queue.front()));
      s_->queue.pop_front();
      return Poll::Value;
    }
    return s_->senders == 0 ? Poll::Closed : Poll::Empty;
  }

  bool valid() const { return s_ != nullptr; }

 private:
  void release() {
    if (!s_) return;
    std::lock_guard<std::mutex> g(s_->m);
    s_->receiver_alive = false;
    s_->queue.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

// A channel the window reads: what is sent on it wakes the window.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

// A channel that another thread waits on (recv): it wakes no window.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_thread_channel() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->wakes_window = false;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace norvane
