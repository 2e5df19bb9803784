// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/beside_events.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace pw::extract {
namespace {

TEST(BesideEventsTest, EventsRunWhileTheStepBlocks) {
  // The step ends only once an event ran: a step run in place of the
  // events, or events that wait for the step, would never release it.
  test::FakeHost host;
  std::promise<void> eventRan;
  std::future<void> released = eventRan.get_future();
  host.onEvents = [&] {
    if (host.eventsRun == 1) {
      eventRan.set_value();
    }
  };
  bool stepThread = false;
  const auto caller = std::this_thread::get_id();
  RunBesideEvents(
      host,
      [&] {
        stepThread = std::this_thread::get_id() != caller;
        // A guard against a hang, not a measure: the release comes a tick in.
        ASSERT_EQ(released.wait_for(std::chrono::minutes(2)), std::future_status::ready);
      },
      std::chrono::milliseconds(1));
  EXPECT_TRUE(stepThread);
  EXPECT_GE(host.eventsRun, 1);
}

TEST(BesideEventsTest, WhatTheStepThrowsReachesTheCaller) {
  test::FakeHost host;
  EXPECT_THROW(RunBesideEvents(host, [] { throw std::runtime_error("flush failed"); }), std::runtime_error);
}

} // namespace
} // namespace pw::extract
