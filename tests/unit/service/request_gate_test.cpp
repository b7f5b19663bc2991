/*
 * Checks how a request passes from a dispatching thread through the gate to the change queue. A
 * delivery blocks until the run loop receives the request or the gate closes, and it returns
 * whether the gate was open when it arrived. The tests call awaitWaiting first, so that the
 * delivery has come to rest before they act on it.
 */
#include "service/request_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/fake_clock.h"
#include "unit/service/fake_service_host.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;
using testing::control;

class RequestGateTest : public ::testing::Test {
protected:
    qo::testing::FakeClock clock;
    ChangeQueue queue{clock};
    RequestGate gate{queue};
};

TEST_F(RequestGateTest, DeliveryWaitsUntilTheRunLoopTakesTheRequest) {
    std::atomic<bool> delivered = false;
    std::thread dispatcher([&] {
        EXPECT_TRUE(gate.deliver(control(4)));
        delivered = true;
    });

    EXPECT_TRUE(clock.awaitWaiting(1));
    // Means something only after the wait above: before it, the flag could be false because the
    // thread had not yet run.
    EXPECT_FALSE(delivered);
    EXPECT_EQ(queue.receive().Cmd, 4u);
    dispatcher.join();
    EXPECT_TRUE(delivered);
}

TEST_F(RequestGateTest, ClosingReleasesADeliveryNobodyWillTake) {
    auto delivery = std::async(std::launch::async, [&] { return gate.deliver(control(4)); });
    EXPECT_TRUE(clock.awaitWaiting(1));

    gate.close();

    // It found the gate open, so it says so; the request is dropped all the same.
    ASSERT_EQ(delivery.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(delivery.get());
    EXPECT_FALSE(queue.tryReceive().has_value());
}

TEST_F(RequestGateTest, DeliveryAfterClosingIsDroppedAtOnce) {
    gate.close();

    EXPECT_FALSE(gate.deliver(control(1)));
    EXPECT_FALSE(queue.tryReceive().has_value());
}

}  // namespace
}  // namespace qo::service
