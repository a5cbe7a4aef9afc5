#include "base/channel.h"

#include <gtest/gtest.h>

#include "base/window_wake.h"

namespace norvane {
namespace {

// A channel the window reads wakes it with each value and with its closing, so that no
// answer waits for other input; one another thread waits on wakes nothing, and neither
// does a channel whose reader has gone.
TEST(Channel, WindowChannelsWakeTheWindowThreadChannelsDoNot) {
  int woken = 0;
  set_window_wake([&] { ++woken; });
  {
    auto [tx, rx] = make_channel<int>();
    Sender<int> other = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_EQ(woken, 1);
    tx.close();
    EXPECT_EQ(woken, 1) << "a sender is left: not closed yet";
    other.close();
    EXPECT_EQ(woken, 2) << "closed: the window learns it";
    std::optional<int> got;
    EXPECT_EQ(rx.try_recv(got), Poll::Value);
    EXPECT_EQ(rx.try_recv(got), Poll::Closed);
  }
  {
    auto [tx, rx] = make_channel<int>();
    rx = Receiver<int>();
    EXPECT_FALSE(tx.send(1));
    tx.close();
    EXPECT_EQ(woken, 2) << "nobody reads it";
  }
  {
    auto [tx, rx] = make_thread_channel<int>();
    EXPECT_TRUE(tx.send(1));
    tx.close();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(rx.recv(), std::optional<int>(1));
  }
  set_window_wake({});
}

}  // namespace
}  // namespace norvane
