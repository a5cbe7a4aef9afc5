/*
 * Drives a small helper program as a real child process and checks what the parent sees of it:
 * frames and descriptors over the socket, CPU time, the memory bound and the way it ended. The
 * mode passed as the helper's first argument chooses its behaviour. Tests that get a child bring
 * it to an end by a kill, an abort or exhausted memory, and then compare the ChildEnd that end()
 * reports.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/child_process.h"

namespace norvane::platform {
namespace {

std::unique_ptr<ChildProcess> helper(const char* mode, std::uint64_t address_space = 0) {
  return ChildProcess::start({NORVANE_TEST_CHILD, mode}, address_space);
}

TEST(ChildProcess, AnswersMessagesAndHandsDescriptorsBothWays) {
  auto child = helper("echo");
  ASSERT_TRUE(child);
  // A plain message, an empty one, and one with an in-memory file along.
  const std::vector<std::uint8_t> hello = {'h', 'i', 0, 255};
  ASSERT_TRUE(send_frame(child->socket(), hello));
  ASSERT_TRUE(send_frame(child->socket(), {}));
  std::vector<std::uint8_t> big(3u << 20);
  // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so a mapping shifted by a
  // few bytes would not compare equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  UniqueFd file = memory_file(big, "test");
  ASSERT_GE(file.get(), 0);
  const std::uint8_t tag = 'P';
  // All three messages go out before an answer is read. They are short: the 3 MiB travel as a
  // descriptor, not as bytes in the socket.
  ASSERT_TRUE(send_frame(child->socket(), std::span<const std::uint8_t>(&tag, 1), file.get()));

  auto first = recv_frame(child->socket());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes, hello);
  EXPECT_LT(first->fd.get(), 0);
  auto second = recv_frame(child->socket());
  ASSERT_TRUE(second);
  // An empty frame is still a frame. A closed socket gives no frame at all, as checked after the
  // kill.
  EXPECT_TRUE(second->bytes.empty());
  auto third = recv_frame(child->socket());
  ASSERT_TRUE(third);
  ASSERT_GE(third->fd.get(), 0);
  auto mapped = map_file(third->fd.get());
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), mapped->data, mapped->data + mapped->size));

  // Killed (a request let go), it ends at once and its socket closes.
  child->kill();
  EXPECT_FALSE(recv_frame(child->socket()));
  const ChildEnd end = child->end();
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal, SIGKILL);
}

TEST(ChildProcess, CpuTimeOfASpinningChildGrowsUntilItIsKilled) {
  auto child = helper("spin");
  ASSERT_TRUE(child);
  // Waits for the child's own CPU time to pass a bound, however slow the machine.
  const auto bound = std::chrono::milliseconds(200);
  for (;;) {
    const auto cpu = child->cpu_time();
    ASSERT_TRUE(cpu);
    if (*cpu >= bound) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child->kill();
  EXPECT_EQ(child->end().signal, SIGKILL);
  // After end() there is no process left to measure, so no reading comes back, not even the last
  // one.
  EXPECT_FALSE(child->cpu_time());
}

TEST(ChildProcess, MemoryBoundStopsAChildThatTakesMore) {
#ifdef NORVANE_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space than the bound";
#endif
  auto child = helper("eat", std::uint64_t{96} << 20);
  ASSERT_TRUE(child);
  auto said = recv_frame(child->socket());
  ASSERT_TRUE(said);
  // The helper takes 8 MiB blocks and sends 'M' once malloc fails. The bound of 96 MiB has room
  // for fewer than twelve, since the program itself needs address space too.
  EXPECT_EQ(said->bytes, std::vector<std::uint8_t>{'M'});
  const ChildEnd end = child->end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 4);
  EXPECT_LE(end.peak_resident, std::uint64_t{96} << 20);
}

TEST(ChildProcess, ProgramThatCannotStartIsNoChild) {
  EXPECT_FALSE(ChildProcess::start({"/nonexistent/program", "x"}, 0));
  EXPECT_FALSE(ChildProcess::start({}, 0));
}

TEST(ChildProcess, CrashEndsWithItsSignalAndClosesTheSocket) {
  auto child = helper("crash");
  ASSERT_TRUE(child);
  // The helper aborts without sending, so this returns only because its end of the socket closes.
  EXPECT_FALSE(recv_frame(child->socket()));
  const ChildEnd end = child->end();
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal, SIGABRT);
}

}  // namespace
}  // namespace norvane::platform
