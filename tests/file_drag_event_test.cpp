/*
 * Checks how a file drag becomes an event name and a JSON payload. One parameterised test covers
 * the phases that carry data, and two plain tests cover leaving and a drop without paths.
 */
#include "file_drag_event.h"

#include <gtest/gtest.h>

namespace app_lib {
namespace {

using Phase = shell::FileDrag::Phase;

struct Case {
  Phase phase;
  const char* event;
};

class FileDragEventTest : public ::testing::TestWithParam<Case> {};

TEST_P(FileDragEventTest, CarriesPathsAndPositionUnderThePhasesName) {
  shell::FileDrag drag{GetParam().phase, {"/tmp/a b.txt", "/tmp/ü.pdf"}, {12, 34}};
  const auto [event, payload] = file_drag_event(drag);
  EXPECT_EQ(event, GetParam().event);
  // Compares the serialised text, so key order and the unescaped ü count too.
  EXPECT_EQ(payload.dump(), R"({"paths":["/tmp/a b.txt","/tmp/ü.pdf"],"position":{"x":12,"y":34}})");
}

INSTANTIATE_TEST_SUITE_P(Phases, FileDragEventTest,
                         ::testing::Values(Case{Phase::Enter, "window:drag-enter"},
                                           Case{Phase::Over, "window:drag-over"},
                                           Case{Phase::Drop, "window:drag-drop"}));

TEST(FileDragEvent, LeaveCarriesNothing) {
  // The drag does hold a path and a position, so a null payload shows that they are left out.
  const auto [event, payload] = file_drag_event({Phase::Leave, {"/tmp/x"}, {1, 2}});
  EXPECT_EQ(event, "window:drag-leave");
  EXPECT_TRUE(payload.is_null());
}

TEST(FileDragEvent, ADropWithoutLocalFilesHasAnEmptyList) {
  const auto [event, payload] = file_drag_event({Phase::Drop, {}, {0, 0}});
  EXPECT_EQ(payload["paths"], nlohmann::json::array());
}

}  // namespace
}  // namespace app_lib
