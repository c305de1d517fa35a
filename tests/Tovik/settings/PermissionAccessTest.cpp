/*
 * Checks when PermissionAccess asks the system, which callback it runs and what it does with an
 * answer that comes late. FakeOwner plays both the system and the feature: tests set its answer,
 * call refresh or requestAccess, and run the stored completion themselves to choose the moment the
 * answer arrives.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PermissionAccess.h"

namespace {

using Status = PermissionAccess::Status;

// The owning feature: the system's answer, the callbacks that ran and the
// completions still waiting for the system.
struct FakeOwner {
  Status system = Status::notRequested;
  int allowedRuns = 0;
  int unavailableRuns = 0;
  int requests = 0;
  PermissionAccess::Completion pending;
  // The callbacks capture this, so a FakeOwner must stay where it was built. A pointer holds the
  // access so that a test can destroy it while the owner lives on.
  std::unique_ptr<PermissionAccess> access = std::make_unique<PermissionAccess>(
      [this] { return system; },
      [this](PermissionAccess::Completion done) {
        ++requests;
        // Keeps the completion instead of calling it, which leaves the request open until the test
        // answers.
        pending = std::move(done);
      },
      [this] { ++allowedRuns; }, [this] { ++unavailableRuns; });
};

}  // namespace

TEST(PermissionAccess, StatusTextsRoundTripAndUnknownTextIsNone) {
  for (Status s : {Status::notRequested, Status::allowed, Status::denied, Status::restricted})
    EXPECT_EQ(PermissionAccess::fromText(PermissionAccess::text(s)), s);
  EXPECT_EQ(PermissionAccess::text(Status::denied), "Not allowed");
  // The match is exact: the lower-case enumerator name is not one of the texts.
  EXPECT_FALSE(PermissionAccess::fromText("allowed").has_value());
}

TEST(PermissionAccess, RefreshRunsExactlyOneCallback) {
  struct Case {
    bool enabled;
    Status system;
    int allowed;
    int unavailable;
  };
  // Being switched off outweighs the system's yes: the second case reports allowed as its status
  // but still runs the unavailable callback.
  for (const Case& c : {Case{true, Status::allowed, 1, 0}, Case{false, Status::allowed, 0, 1},
                        Case{true, Status::denied, 0, 1}, Case{true, Status::restricted, 0, 1},
                        Case{true, Status::notRequested, 0, 1}}) {
    FakeOwner owner;
    owner.access->enabled = c.enabled;
    owner.system = c.system;
    owner.access->refresh();
    EXPECT_EQ(owner.access->status(), c.system);
    EXPECT_EQ(owner.allowedRuns, c.allowed);
    EXPECT_EQ(owner.unavailableRuns, c.unavailable);
  }
}

TEST(PermissionAccess, RequestAsksOnlyWhenThereIsSomethingToGrant) {
  struct Case {
    bool enabled;
    Status system;
    int requests;
  };
  // Denied is asked again, while restricted is not.
  for (const Case& c : {Case{false, Status::notRequested, 0}, Case{true, Status::allowed, 0},
                        Case{true, Status::restricted, 0}, Case{true, Status::notRequested, 1},
                        Case{true, Status::denied, 1}}) {
    FakeOwner owner;
    owner.access->enabled = c.enabled;
    owner.system = c.system;
    owner.access->requestAccess();
    EXPECT_EQ(owner.requests, c.requests);
    // No completion has run here, so a request that was made is still open.
    EXPECT_EQ(owner.access->requesting(), c.requests == 1);
    if (!c.enabled) {
      EXPECT_EQ(owner.unavailableRuns + owner.allowedRuns, 0) << "no refresh while off";
    }
  }
}

TEST(PermissionAccess, AnsweredRequestRefreshesAndASecondIsNotAsked) {
  FakeOwner owner;
  owner.access->enabled = true;
  owner.access->requestAccess();
  owner.access->requestAccess();
  EXPECT_EQ(owner.requests, 1);
  owner.system = Status::allowed;
  owner.pending();
  EXPECT_FALSE(owner.access->requesting());
  EXPECT_EQ(owner.access->status(), Status::allowed);
  EXPECT_EQ(owner.allowedRuns, 1);
}

TEST(PermissionAccess, LateAnswerAfterSwitchingOffOnlyClearsRequesting) {
  FakeOwner owner;
  owner.access->enabled = true;
  owner.access->requestAccess();
  // Only the difference counts, so it does not matter whether requestAccess ran the callback
  // itself.
  const int unavailableBefore = owner.unavailableRuns;
  // enabled stays true, so only the changed generation tells the completion that its answer is out
  // of date.
  owner.access->generation = QUuid::createUuid();  // switched off and on again
  owner.system = Status::allowed;
  owner.pending();
  EXPECT_FALSE(owner.access->requesting());
  EXPECT_EQ(owner.access->status(), Status::notRequested);
  EXPECT_EQ(owner.allowedRuns, 0);
  EXPECT_EQ(owner.unavailableRuns, unavailableBefore);
}

TEST(PermissionAccess, AnswerAfterTheOwnerIsGoneDoesNothing) {
  FakeOwner owner;
  owner.access->enabled = true;
  owner.access->requestAccess();
  PermissionAccess::Completion late = std::move(owner.pending);
  owner.access.reset();
  late();  // must not touch the released instance
  SUCCEED();
}
