// Reply channels between threads: any number of messages, no capacity limit, closed
// when the last sender goes. The receiving end can wait or look without waiting.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace norvane {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex m;
  std::condition_variable cv;
  std::deque<T> queue;
  int senders = 1;
  bool receiver_alive = true;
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
    std::lock_guard<std::mutex> g(s_->m);
    if (!s_->receiver_alive) return false;
    s_->queue.push_back(std::move(value));
    s_->cv.notify_one();
    return true;
  }

  void close() {
    if (!s_) return;
    {
      std::lock_guard<std::mutex> g(s_->m);
      if (--s_->senders == 0) s_->cv.notify_all();
    }
    s_.reset();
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

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace norvane
