#include "platform/timing/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace psx::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough never to be hit on a loaded machine; a test that waits this long has failed.
constexpr auto kPatience = 20s;

// Counts ticks and lets the test wait for a number of them.
class TickCounter {
 public:
  void tick() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool wait_for_at_least(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return count_ >= n; });
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(TickDeadline, StaysOnTheGridAndSkipsWhatWasMissed) {
  struct Case {
    std::int64_t due, now, expected;
  };
  // start 1000, period 10
  const Case cases[] = {
      {1010, 1010, 1020},  // callback took no time
      {1010, 1019, 1020},  // a late wake-up does not move the next tick
      {1010, 1020, 1020},  // next one due right now
      {1010, 1025, 1020},  // one period late: that tick comes at once
      {1010, 1047, 1040},  // far behind: one tick now, the ones before it skipped
      {1040, 1041, 1050},  // and back on the grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_tick_deadline(1000, 10, c.due, c.now), c.expected) << c.due << " " << c.now;
  }
}

TEST(PeriodicTimer, TicksOnItsPeriodUntilKilled) {
  constexpr auto kPeriod = 10ms;
  TickCounter ticks;
  PeriodicTimer timer;
  const auto before_start = Clock::now();
  ASSERT_EQ(timer.start(10, 1, [&] { ticks.tick(); }), TimerResult::Ok);
  EXPECT_TRUE(timer.running());
  ASSERT_TRUE(ticks.wait_for_at_least(5));
  const auto fifth_seen = Clock::now();
  EXPECT_GE(fifth_seen - before_start, 5 * kPeriod);  // ticks never come early

  timer.kill();
  EXPECT_FALSE(timer.running());
  const int at_kill = ticks.count();
  // Tick k is due at start + k × period, so no more than this many can have happened.
  EXPECT_LE(at_kill, (Clock::now() - before_start) / kPeriod);
  std::this_thread::sleep_for(5 * kPeriod);
  EXPECT_EQ(ticks.count(), at_kill);
}

TEST(PeriodicTimer, RefusesPeriodsItCannotKeep) {
  PeriodicTimer timer;
  EXPECT_EQ(timer.start(0, 5, [] {}), TimerResult::InvalidPeriod);
  EXPECT_EQ(timer.start(PeriodicTimer::kMaxPeriodMs + 1, 5, [] {}), TimerResult::InvalidPeriod);
  EXPECT_FALSE(timer.running());
}

TEST(PeriodicTimer, StartingAgainReplacesTheRunningTimer) {
  TickCounter first;
  TickCounter second;
  PeriodicTimer timer;
  ASSERT_EQ(timer.start(5, 0, [&] { first.tick(); }), TimerResult::Ok);
  ASSERT_TRUE(first.wait_for_at_least(1));
  ASSERT_EQ(timer.start(5, 0, [&] { second.tick(); }), TimerResult::Ok);
  const int first_after_restart = first.count();
  ASSERT_TRUE(second.wait_for_at_least(3));
  EXPECT_EQ(first.count(), first_after_restart);
}

TEST(PeriodicTimer, KilledFromInsideItsCallback) {
  TickCounter ticks;
  std::promise<void> killed;
  PeriodicTimer timer;
  ASSERT_EQ(timer.start(2, 0,
                        [&] {
                          ticks.tick();
                          if (ticks.count() != 3) return;
                          timer.kill();
                          killed.set_value();
                        }),
            TimerResult::Ok);
  ASSERT_EQ(killed.get_future().wait_for(kPatience), std::future_status::ready);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks.count(), 3);
  EXPECT_FALSE(timer.running());
  // The object is reusable after it stopped itself.
  ASSERT_EQ(timer.start(2, 0, [&] { ticks.tick(); }), TimerResult::Ok);
  ASSERT_TRUE(ticks.wait_for_at_least(5));
}

TEST(PeriodicTimer, DestroyedFromInsideItsCallback) {
  // The first tick can come while start() is still running; many short-lived timers make
  // that likely enough for the thread checker to see it.
  constexpr int kRounds = 100;
  struct Round {
    std::unique_ptr<PeriodicTimer> timer = std::make_unique<PeriodicTimer>();
    std::promise<void> destroyed;
    std::atomic<int> calls{0};
  };
  std::vector<std::unique_ptr<Round>> rounds;
  for (int i = 0; i < kRounds; ++i) {
    Round& round = *rounds.emplace_back(std::make_unique<Round>());
    ASSERT_EQ(round.timer->start(1, 0,
                                 [&round] {
                                   if (round.calls.fetch_add(1) == 0) {
                                     round.timer.reset();  // the state it runs on must outlive the object
                                     round.destroyed.set_value();
                                   }
                                 }),
              TimerResult::Ok);
  }
  for (auto& round : rounds) {
    ASSERT_EQ(round->destroyed.get_future().wait_for(kPatience), std::future_status::ready);
  }
  std::this_thread::sleep_for(20ms);
  for (auto& round : rounds) EXPECT_EQ(round->calls.load(), 1);
}

TEST(PeriodicTimer, KillWaitsForTheRunningCallback) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  PeriodicTimer timer;
  ASSERT_EQ(timer.start(2, 0,
                        [&] {
                          if (calls.fetch_add(1) != 0) return;
                          entered.set_value();
                          released.wait();
                          finished = true;
                        }),
            TimerResult::Ok);
  ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);

  auto killing = std::async(std::launch::async, [&] {
    timer.kill();
    return finished.load();  // what kill's caller sees when kill returns
  });
  EXPECT_EQ(killing.wait_for(20ms), std::future_status::timeout);  // still waiting for the callback
  release.set_value();
  EXPECT_TRUE(killing.get());
  const int after_kill = calls.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls.load(), after_kill);
}

}  // namespace
}  // namespace psx::platform
