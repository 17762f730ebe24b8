// The user-event queue wakes a loop that waits for window events, and refuses posts once closed.
#include <gtest/gtest.h>

#include <thread>

#include "platform-window/event_loop.h"

namespace platform_window {
namespace {

using namespace std::chrono_literals;

struct Counted : UserEvent {
  explicit Counted(std::shared_ptr<int> k) : keep(std::move(k)) {}
  std::shared_ptr<int> keep;
};

TEST(EventLoop, APostWakesAWaitWithoutDeadline) {
  auto opened = EventLoop::open();
  ASSERT_TRUE(opened) << opened.error();
  auto& loop = *opened;
  auto token = std::make_shared<int>(1);
  std::thread poster([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(loop->queue()->post(std::make_unique<Counted>(token)));
  });
  auto start = std::chrono::steady_clock::now();
  while (loop->queue()->size() == 0) (void)loop->wait({});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  poster.join();
  EXPECT_NE(loop->queue()->take(), nullptr);

  // A deadline in the past returns at once; one ahead returns near it. The post's wake event may
  // still be pending when the loop saw the item before it arrived: the first wait takes it.
  (void)loop->wait({std::chrono::steady_clock::now()});
  start = std::chrono::steady_clock::now();
  (void)loop->wait({start + 30ms});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
}

TEST(EventLoop, ClosedQueueRefusesAndReleases) {
  UserEventQueue queue;
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  ASSERT_TRUE(queue.post(std::make_unique<Counted>(token)));
  queue.close();
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_FALSE(queue.post(std::make_unique<Counted>(token)));
  token.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace platform_window
