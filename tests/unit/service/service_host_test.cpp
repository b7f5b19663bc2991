// The service host over a fake dispatcher: what reaches the manager, how
// control requests reach the run loop, and what outlives Run.
#include "service/service_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_event_log.h"
#include "support/result_matchers.h"
#include "unit/service/service_host_fixture.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::kRunning;
using testing::kServiceName;
using testing::kStartPending;
using testing::kStopped;
using testing::kStopPending;
using testing::ServiceHostTest;
using testing::twoMinutes;

TEST_F(ServiceHostTest, ReportsEachStatusOfOneLifeToTheManagerAndReturnsOnceStopped) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());

    dispatcher.control(servicecontrol::kControlStop);

    EXPECT_THAT(join(), IsOk());
    EXPECT_EQ(dispatcher.dispatchedName(), kServiceName);
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kStopPending, kStopped));
}

// Windows may let the dispatcher return, and Run with it, while the
// service's task is still inside its stopped report; the fake holds that
// report until Run has returned. Under AddressSanitizer anything of Run's
// that the task touches afterwards is a reported fault.
TEST_F(ServiceHostTest, TheServiceTaskFinishesItsStoppedReportAfterRunHasReturned) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(servicecontrol::kControlStop);
    EXPECT_THAT(join(), IsOk());

    dispatcher.joinServiceTask();
    EXPECT_EQ(dispatcher.reports().back(), kStopped);
}

TEST_F(ServiceHostTest, RegistersTheControlHandlerUnderTheNameTheManagerStartedTheServiceWith) {
    dispatcher.startArgs = {"started-as", "--flag"};
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(servicecontrol::kControlStop);
    EXPECT_THAT(join(), IsOk());

    EXPECT_EQ(dispatcher.registeredAs(), "started-as");
}

TEST_F(ServiceHostTest, AChangeRequestCarriesTheStatusLastReported) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());

    dispatcher.control(servicecontrol::kControlInterrogate);
    dispatcher.control(servicecontrol::kControlStop);
    EXPECT_THAT(join(), IsOk());

    // Interrogate reports the request's CurrentStatus twice.
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kRunning, kRunning, kStopPending, kStopped));
}

TEST_F(ServiceHostTest, AConnectionFailureIsReturnedAtOnce) {
    dispatcher.connectFailure = Error("The service process could not connect to the service controller.");
    std::atomic<bool> executed = false;
    OrchestratorService service([&](Ticker&, ErrorQueue&) { executed = true; }, [](ErrorQueue&) {}, [] {},
                                &twoMinutes, clock);

    EXPECT_THAT(qo::service::Run(dispatcher, clock, kServiceName, service),
                HasMessage("The service process could not connect to the service controller."));
    EXPECT_FALSE(executed);
}

// A stop that arrives through the control handler while a cycle runs must
// wait for the cycle; nothing acts on it before.
TEST_F(ServiceHostTest, StopDeliveredDuringACycleIsActedOnOnceTheCycleHasEnded) {
    Channel<int> cycleMayEnd(clock);
    std::atomic<bool> cycleEnded = false;
    std::atomic<bool> shutdownBeforeCycleEnded = false;
    OrchestratorService service(
        [&](Ticker&, ErrorQueue&) {
            cycleMayEnd.receive();
            cycleEnded = true;
        },
        [](ErrorQueue&) {}, [&] { shutdownBeforeCycleEnded = !cycleEnded; }, &twoMinutes, clock);
    start(service);

    std::thread dispatcherTask([&] { dispatcher.control(servicecontrol::kControlStop); });
    // The cycle and the delivery have both come to rest.
    EXPECT_TRUE(clock.awaitWaiting(2));
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning));

    cycleMayEnd.send(1);
    dispatcherTask.join();
    EXPECT_THAT(join(), IsOk());

    EXPECT_FALSE(shutdownBeforeCycleEnded);
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kStopPending, kStopped));
}

TEST_F(ServiceHostTest, ARefusedStatusReportIsAWarningAndTheServiceGoesOn) {
    dispatcher.refusedState = servicecontrol::kRunning;
    OrchestratorService service = idleService();
    ::testing::internal::CaptureStderr();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(servicecontrol::kControlStop);
    const Outcome ran = join();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(ran, IsOk());
    EXPECT_THAT(log, HasSubstr("Warning: Could not report service status 4: The parameter is incorrect."));
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kStopPending, kStopped));
}

// Control requests sent without pause, as a local user may loop them. The
// run loop waits its 100 ms in each interrogate through `pacing`, which
// returns only once the request after it is offered, so the next request
// is always waiting when the run loop looks for work: the tightest flood
// the manager could deliver.
class Flood {
public:
    Flood(qo::testing::FakeClock& clock, std::vector<std::uint32_t> controls)
        : clock_(clock), controls_(std::move(controls)), pacing_(clock_, *this) {
        for (size_t i = 0; i < controls_.size(); ++i) {
            if (controls_[i] == servicecontrol::kControlInterrogate) interrogatePositions_.push_back(i + 1);
        }
    }

    // As the dispatcher's task: every request of the flood, then a stop.
    void deliver(testing::FakeServiceDispatcher& dispatcher) {
        for (const std::uint32_t control : controls_) {
            dispatcher.control(control);
            std::lock_guard lock(mutex_);
            ++delivered_;
            changed_.notify_all();
        }
        dispatcher.control(servicecontrol::kControlStop);
    }

    Clock& pacing() { return pacing_; }

private:
    class Pacing final : public Clock {
    public:
        Pacing(qo::testing::FakeClock& clock, Flood& flood) : clock_(clock), flood_(flood) {}
        Instant now() const override { return clock_.now(); }
        void sleepFor(Duration duration) override {
            flood_.awaitTheRequestAfterThisInterrogate();
            clock_.sleepFor(duration);
        }
        void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
            clock_.waitUntil(cv, lock, deadline);
        }

    private:
        qo::testing::FakeClock& clock_;
        Flood& flood_;
    };

    // The interrogate's own delivery has returned first: until then its
    // sender still counts among the clock's waiters.
    void awaitTheRequestAfterThisInterrogate() {
        ASSERT_LT(interrogatesHandled_, interrogatePositions_.size());
        const size_t position = interrogatePositions_[interrogatesHandled_++];
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return delivered_ >= position; }));
        lock.unlock();
        ASSERT_TRUE(clock_.awaitWaiting(1));
    }

    qo::testing::FakeClock& clock_;
    const std::vector<std::uint32_t> controls_;
    Pacing pacing_;
    std::vector<size_t> interrogatePositions_;
    size_t interrogatesHandled_ = 0;  // on the run loop's task only
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t delivered_ = 0;
};

TEST_F(ServiceHostTest, AFloodOfRequestsDelaysEachDueCycleByOneRequestAtMostAndWritesOneWarning) {
    constexpr std::uint32_t kUserDefined = 200;
    // Each second: an interrogate, a user-defined request, nine interrogates;
    // then two more, so that the flood goes on past the last due tick.
    std::vector<std::uint32_t> controls;
    for (int second = 0; second < 3; ++second) {
        controls.push_back(servicecontrol::kControlInterrogate);
        controls.push_back(kUserDefined);
        controls.insert(controls.end(), 9, servicecontrol::kControlInterrogate);
    }
    controls.push_back(servicecontrol::kControlInterrogate);
    controls.push_back(kUserDefined);
    Flood flood(clock, controls);
    qo::testing::CapturedLog log("info");
    std::vector<Instant> cycleTimes;  // written by the run loop, read once it has ended
    OrchestratorService service([&](Ticker&, ErrorQueue&) { cycleTimes.push_back(clock.now()); },
                                [](ErrorQueue&) {}, [] {},
                                []() -> Result<std::chrono::seconds> { return std::chrono::seconds(1); },
                                flood.pacing());
    const Instant created = clock.now();
    start(service);
    ASSERT_TRUE(settled());
    // Each tick then falls due halfway through an interrogate's wait.
    clock.advance(50ms);

    std::thread dispatcherTask([&] { flood.deliver(dispatcher); });
    dispatcherTask.join();
    EXPECT_THAT(join(), IsOk());

    ASSERT_EQ(cycleTimes.size(), 4u);
    for (size_t tick = 1; tick < cycleTimes.size(); ++tick) {
        const Instant due = created + std::chrono::seconds(tick);
        EXPECT_GE(cycleTimes[tick], due) << "tick " << tick;
        EXPECT_LE(cycleTimes[tick] - due, 100ms) << "tick " << tick;
    }
    const std::vector<std::string> lines = log.journal.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("Warning: Unexpected control request #{200 ", 0) == 0;
                            }),
              1);
}

}  // namespace
}  // namespace qo::service
