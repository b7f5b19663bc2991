#include "service/request_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "unit/service/fake_service_host.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;
using testing::control;

TEST(RequestGate, DeliveryWaitsUntilTheRunLoopTakesTheRequest) {
    ChangeQueue queue;
    RequestGate gate(queue);
    std::atomic<bool> delivered = false;
    std::thread dispatcher([&] {
        EXPECT_TRUE(gate.deliver(control(4)));
        delivered = true;
    });

    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(queue.receive().Cmd, 4u);
    dispatcher.join();
    EXPECT_TRUE(delivered);
}

TEST(RequestGate, ClosingReleasesADeliveryNobodyWillTake) {
    ChangeQueue queue;
    RequestGate gate(queue);
    auto delivery = std::async(std::launch::async, [&] { return gate.deliver(control(4)); });
    std::this_thread::sleep_for(20ms);

    gate.close();

    // On a loaded machine the delivery may only start after the close and be
    // refused instead; either way it must not be left waiting.
    ASSERT_EQ(delivery.wait_for(10s), std::future_status::ready);
    delivery.get();
    EXPECT_FALSE(queue.tryReceive().has_value());
}

TEST(RequestGate, DeliveryAfterClosingIsDroppedAtOnce) {
    ChangeQueue queue;
    RequestGate gate(queue);
    gate.close();

    EXPECT_FALSE(gate.deliver(control(1)));
    EXPECT_FALSE(queue.tryReceive().has_value());
}

}  // namespace
}  // namespace qo::service
