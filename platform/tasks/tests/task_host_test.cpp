/*
 * Checks how the in-place host turns an outside flag into a cancelled run, both midway and before
 * the start.
 */
#include "platform/tasks/task_host.h"

#include <gtest/gtest.h>

namespace psx::platform {
namespace {

TEST(InlineTaskHost, RunsTheWorkInPlaceAndTellsACancelFromTheOutsideFlag) {
  std::atomic<bool> flag{false};
  InlineTaskHost host(&flag);
  int steps = 0;
  const auto work = [&](TaskProgress& p) {
    for (int i = 0; i < 10 && !p.cancelled(); ++i) {
      ++steps;
      // Raised at i == 3, the flag reaches the progress through the report just below, so the loop
      // ends after four steps.
      if (i == 3) flag.store(true);
      p.report("step", static_cast<std::uint32_t>(i));
    }
  };
  EXPECT_EQ(host.run({"t", "", true}, work), TaskEnd::Cancelled);
  EXPECT_EQ(steps, 4);

  // Each run builds a new progress, so clearing the outside flag is enough to reuse the host.
  flag.store(false);
  steps = 0;
  EXPECT_EQ(host.run({"t", "", true},
                     [&](TaskProgress& p) {
                       while (steps < 10 && !p.cancelled()) ++steps;
                     }),
            TaskEnd::Completed);
  EXPECT_EQ(steps, 10);
}

TEST(InlineTaskHost, WorkNeverStartsWhenAlreadyCancelled) {
  const std::atomic<bool> flag{true};
  InlineTaskHost host(&flag);
  bool ran = false;
  // The progress reads the flag on construction, before run decides whether to call the work.
  EXPECT_EQ(host.run({}, [&](TaskProgress&) { ran = true; }), TaskEnd::Cancelled);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace psx::platform
