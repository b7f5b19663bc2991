#include "common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/fake_clock.h"

namespace qo {
namespace {

using namespace std::chrono_literals;

TEST(Channel, SendWaitsUntilTheValueIsTaken) {
    Channel<int> channel;
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        channel.send(42);
        sent = true;
    });

    // Without a receiver the sender stays blocked.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sent);

    EXPECT_EQ(channel.receive(), 42);
    sender.join();
    EXPECT_TRUE(sent);
}

TEST(Channel, ValuesFromSeveralSendersArriveOneByOne) {
    Channel<int> channel;
    std::thread a([&] { channel.send(1); });
    std::thread b([&] { channel.send(2); });
    const int first = channel.receive();
    const int second = channel.receive();
    a.join();
    b.join();
    EXPECT_EQ(first + second, 3);
    EXPECT_NE(first, second);
}

TEST(Channel, TryReceiveOnEmptyChannelGivesNothing) {
    Channel<int> channel;
    EXPECT_FALSE(channel.tryReceive().has_value());
}

TEST(Channel, ReceiveUntilGivesUpAtTheDeadlineOfTheClock) {
    testing::FakeClock clock;
    Channel<int> channel;
    const Instant deadline = clock.now() + 10s;
    auto result = std::async(std::launch::async, [&] { return channel.receiveUntil(clock, deadline); });
    clock.advance(10s);
    EXPECT_FALSE(result.get().has_value());
}

TEST(Channel, ReceiveUntilTakesAValueBeforeTheDeadline) {
    testing::FakeClock clock;
    Channel<int> channel;
    std::thread sender([&] { channel.send(5); });
    EXPECT_EQ(channel.receiveUntil(clock, clock.now() + 10s), 5);
    sender.join();
}

}  // namespace
}  // namespace qo
