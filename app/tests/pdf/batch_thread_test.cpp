#include "pdf/batch_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace norvane {
namespace {

// Records on which thread it was freed.
struct Freed {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread::id by;

  std::shared_ptr<void> make() {
    return std::shared_ptr<int>(new int(0), [this](int* p) {
      delete p;
      std::lock_guard<std::mutex> g(m);
      done = true;
      by = std::this_thread::get_id();
      cv.notify_all();
    });
  }
  void wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
  }
};

TEST(BatchThread, RunsElsewhereCallsBackHereAndFreesAfterAnswering) {
  BatchThread batches;
  const std::thread::id here = std::this_thread::get_id();
  for (int round = 0; round < 3; ++round) {
    Freed freed;
    std::thread::id ran_on, called_on;
    int answer = 0;
    batches.run([&](const CallBack& back, const KeepToFree& keep) {
      ran_on = std::this_thread::get_id();
      back([&] { called_on = std::this_thread::get_id(); });
      back([&] { answer = 42; });
      keep(freed.make());
    });
    EXPECT_NE(ran_on, here);
    EXPECT_EQ(called_on, here);
    EXPECT_EQ(answer, 42);
    freed.wait();  // freed after the batch answered, on the batch thread
    EXPECT_EQ(freed.by, ran_on);
  }
}

TEST(BatchThread, FailuresComeBackWhereTheyBelong) {
  BatchThread batches;
  // A call back that throws throws in the batch, which may handle it.
  bool handled = false;
  batches.run([&](const CallBack& back, const KeepToFree&) {
    try {
      back([] { throw std::runtime_error("in the call"); });
    } catch (const std::runtime_error& e) {
      handled = std::string(e.what()) == "in the call";
    }
  });
  EXPECT_TRUE(handled);
  // A batch that throws throws to the one who handed it over; the thread goes on.
  EXPECT_THROW(batches.run([](const CallBack&, const KeepToFree&) { throw std::runtime_error("in the batch"); }),
               std::runtime_error);
  bool ran = false;
  batches.run([&](const CallBack&, const KeepToFree&) { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(BatchThread, WhatItHoldsIsFreedWhenItGoes) {
  std::atomic<int> freed{0};
  {
    BatchThread batches;
    for (int i = 0; i < 20; ++i) {
      batches.run([&](const CallBack&, const KeepToFree& keep) {
        keep(std::shared_ptr<int>(new int(i), [&freed](int* p) {
          delete p;
          ++freed;
        }));
      });
    }
  }
  EXPECT_EQ(freed.load(), 20);
}

}  // namespace
}  // namespace norvane
