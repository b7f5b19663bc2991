/*
 * Tests a channel that hands over one value at a time and holds each sender until its value is
 * taken. The side that blocks runs on a thread of its own, and awaitWaiting on the fake clock
 * tells the test when it has come to rest, so no test has to sleep and hope. Deadlines follow the
 * same clock and pass only when a test advances it.
 */
#include "common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/fake_clock.h"

namespace qo {
namespace {

using namespace std::chrono_literals;

class ChannelTest : public ::testing::Test {
protected:
    // Declared before the channel, which is built from it.
    testing::FakeClock clock;
    Channel<int> channel{clock};
};

TEST_F(ChannelTest, SendWaitsUntilTheValueIsTaken) {
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        channel.send(42);
        sent = true;
    });

    // The sender has come to rest without a receiver.
    EXPECT_TRUE(clock.awaitWaiting(1));
    EXPECT_FALSE(sent);

    EXPECT_EQ(channel.receive(), 42);
    sender.join();
    // Read after the join: receive() may return before the sender has set the flag.
    EXPECT_TRUE(sent);
}

TEST_F(ChannelTest, ASecondSenderWaitsUntilTheFirstValueIsTaken) {
    std::thread first([&] { channel.send(1); });
    EXPECT_TRUE(clock.awaitWaiting(1));
    // Started only once the first sender rests, which fixes the order 1, 2 expected below.
    std::thread second([&] { channel.send(2); });
    EXPECT_TRUE(clock.awaitWaiting(2));

    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.receive(), 2);
    first.join();
    second.join();
}

TEST_F(ChannelTest, ReceiveWaitsForASender) {
    // The async policy forces a thread; a deferred call would not start before get().
    auto received = std::async(std::launch::async, [&] { return channel.receive(); });
    EXPECT_TRUE(clock.awaitWaiting(1));

    channel.send(7);
    EXPECT_EQ(received.get(), 7);
}

TEST_F(ChannelTest, TryReceiveOnEmptyChannelGivesNothing) { EXPECT_FALSE(channel.tryReceive().has_value()); }

TEST_F(ChannelTest, TryReceiveIfTakesOnlyAWantedValueAndLeavesItsSenderWaitingOtherwise) {
    const auto isEven = [](const int& value) { return value % 2 == 0; };
    EXPECT_FALSE(channel.tryReceiveIf(isEven).has_value());

    auto sent = std::async(std::launch::async, [&] { channel.send(3); });
    EXPECT_TRUE(clock.awaitWaiting(1));
    EXPECT_FALSE(channel.tryReceiveIf(isEven).has_value());
    // A poll without waiting: the refused 3 is still on offer and its sender still held.
    EXPECT_EQ(sent.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(channel.receive(), 3);
    sent.get();

    sent = std::async(std::launch::async, [&] { channel.send(4); });
    EXPECT_TRUE(clock.awaitWaiting(1));
    EXPECT_EQ(channel.tryReceiveIf(isEven), 4);
    sent.get();
}

TEST_F(ChannelTest, ReceiveUntilGivesUpAtTheDeadlineOfTheClock) {
    // Taken before the thread starts, so that 9 s and then 1 s reach it exactly.
    const Instant deadline = clock.now() + 10s;
    auto result = std::async(std::launch::async, [&] { return channel.receiveUntil(deadline); });
    EXPECT_TRUE(clock.awaitWaiting(1));

    clock.advance(9s);
    // Still waiting: the deadline is a second ahead.
    EXPECT_TRUE(clock.awaitWaiting(1));
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);

    clock.advance(1s);
    // These 10 s are real time, a bound on how long the woken thread may take.
    const bool gaveUp = result.wait_for(10s) == std::future_status::ready;
    // Otherwise a value releases it, so the test fails rather than hangs.
    if (!gaveUp) channel.send(0);
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(result.get().has_value());
}

TEST_F(ChannelTest, ReceiveUntilTakesAValueBeforeTheDeadline) {
    auto result = std::async(std::launch::async, [&] { return channel.receiveUntil(clock.now() + 10s); });
    EXPECT_TRUE(clock.awaitWaiting(1));

    channel.send(5);
    EXPECT_EQ(result.get(), 5);
}

}  // namespace
}  // namespace qo
