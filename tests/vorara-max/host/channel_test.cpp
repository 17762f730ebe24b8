// The host link's channel: order, timed receive and disconnection.
#include "vorara-max/host/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using vorara_max::make_channel;
using vorara_max::ReceiveStatus;

// tx and its copy count as two senders, so the end of the inner scope leaves the channel
// connected. Values queued before the last sender went are still delivered, 1 then 2, before
// Disconnected shows.
TEST(Channel, DisconnectsWhenTheLastSenderGoesAfterQueuedValues) {
  auto [tx, rx] = make_channel<int>();
  {
    auto second = tx;
    EXPECT_TRUE(second.send(1));
  }
  EXPECT_TRUE(tx.send(2));
  tx.reset();
  int v = 0;
  ASSERT_EQ(rx.receive(v), ReceiveStatus::Message);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(rx.receive(v), ReceiveStatus::Message);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(rx.receive(v), ReceiveStatus::Disconnected);
}

TEST(Channel, TimedReceiveTimesOutThenWakesForAValueFromAnotherThread) {
  auto [tx, rx] = make_channel<int>();
  int v = 0;
  auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_EQ(rx.receive_until(soon, v), ReceiveStatus::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now(), soon);
  // The move leaves the thread's closure as the sole sender, and it dies with the thread. The last
  // receive, which has no deadline, depends on that to return Disconnected after the join.
  std::thread sender([tx = std::move(tx)]() mutable { tx.send(7); });
  EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(30), v),
            ReceiveStatus::Message);
  EXPECT_EQ(v, 7);
  sender.join();
  EXPECT_EQ(rx.receive(v), ReceiveStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  rx.close();
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
