// kelto --json: standard output is one JSON object for each way a run
// ends, and the exit code is the run's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "e2e/run_tree.h"
#include "fixtures/jam_area.h"
#include "support/json_value.h"

namespace kelto::testing {
namespace {

// Runs the program with --json once for each row of a table and compares what standard output
// holds with the way that row's run should end. A row prepares a fresh tree through its setUp; the
// shared loop then checks exit code, framing, field names and reason before the few values that
// belong to a single outcome.
struct Ending {
  const char* outcome;
  std::function<void(VipTree&)> setUp;
  int exitCode;
  const char* reason;  // the start of the reason, for kept and failed
};

TEST(JsonOutput, EveryOutcomeIsOneObjectAndTheExitCodeIsTheRunsOwn) {
  const Ending endings[] = {
      {"posted", [](VipTree&) {}, 0, nullptr},
      {"kept",
       [](VipTree& b) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"});
       },
       1, "the JAM area does not exist (C:\\JAM\\NOSUCH.JHR)"},
      {"already_reported", [](VipTree& b) { b.run(); }, 0, nullptr},
      {"not_vip", [](VipTree& b) { b.tree().writeRaLog(RunTree::kRegularEnding); }, 0, nullptr},
      {"failed", [](VipTree& b) { ::unlink((b.tree().root() + "kelto/KELTO.MSG").c_str()); }, 1,
       "Unable to open "},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.outcome);
    VipTree bbs;
    // Preparation must come before the measured run: for already_reported it is itself a complete
    // run without --json, which leaves the second one nothing new to post.
    e.setUp(bbs);
    fixtures::RunRequest request;
    request.args = {"--json"};
    const fixtures::RunOutcome outcome = bbs.run(request);
    EXPECT_EQ(outcome.exitCode, e.exitCode);
    // Nothing but the object and its line end.
    ASSERT_FALSE(outcome.screen.empty());
    EXPECT_EQ(outcome.screen.back(), '\n');
    const std::optional<JsonValue> run = parseJson(outcome.screen);
    ASSERT_TRUE(run) << outcome.screen;
    EXPECT_EQ((*run)["outcome"].text, e.outcome) << outcome.screen;
    for (const char* name : {"caller", "subject", "to", "from", "store", "area", "number", "node",
                             "call_start", "call_end", "ending", "system", "activities"}) {
      EXPECT_TRUE(run->has(name)) << name;
    }
    if (e.reason) {
      // Searching backwards from position 0 can match only at the start, so the rest of the
      // reason, such as a host path, may vary with the tree.
      EXPECT_EQ((*run)["reason"].text.rfind(e.reason, 0), 0u) << outcome.screen;
      EXPECT_FALSE((*run)["reason"].text.empty());
    } else {
      EXPECT_FALSE(run->has("reason"));
    }
    if (std::string(e.outcome) == "posted") {
      EXPECT_EQ((*run)["store"].text, "hudson");
      EXPECT_EQ((*run)["area"].text, "001");
      EXPECT_EQ((*run)["number"].number, 1);
      EXPECT_EQ((*run)["caller"].text, "John Doe");
      EXPECT_EQ((*run)["ending"].text, "normal");
      EXPECT_EQ(bbs.hudsonMessages(), 1u);
    }
    if (std::string(e.outcome) == "kept") {
      EXPECT_EQ((*run)["store"].text, "jam");
      // The loop over the names has already required this key, so number must be written as null
      // and not left out.
      EXPECT_TRUE((*run)["number"].isNull());
    }
    if (std::string(e.outcome) == "not_vip") {
      EXPECT_TRUE((*run)["number"].isNull());
    }
  }
}

}  // namespace
}  // namespace kelto::testing
