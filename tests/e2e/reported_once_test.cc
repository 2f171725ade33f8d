// Each call is reported once: a run that finds the call it reported at the
// end of the log again posts nothing, and nodes finishing at the same moment
// never lose each other's record of it.
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/jam_area.h"
#include "fixtures/user_index.h"
#include "run/reported_calls.h"

namespace kelto::testing {
namespace {

const std::string kBullet = "\xFE";

TEST(ReportedOnce, TheSameCallAgainPostsNothing) {
  VipTree bbs;
  ASSERT_EQ(bbs.run().exitCode, 0);
  ASSERT_EQ(bbs.hudsonMessages(), 1u);

  const fixtures::RunOutcome again = bbs.run();
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(hasLine(again.screen, kBullet + "  Call already reported")) << again.screen;
  EXPECT_EQ(again.screen.find("Posting"), std::string::npos);
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  ASSERT_GE(events.size(), 2u);
  // The last event is an empty one, so the message stands one before it.
  EXPECT_EQ(events[events.size() - 2], "Call already reported");

  // The same caller's next call is reported as usual.
  bbs.writeCall("15:02:11");
  EXPECT_EQ(bbs.run().exitCode, 0);
  EXPECT_EQ(bbs.hudsonMessages(), 2u);
  // Two calls on one node leave one record: the newer call replaced the older one instead of being
  // added to it.
  EXPECT_EQ(bbs.tree().read("kelto/reported.dat").size(), kReportedCallSize);
}

TEST(ReportedOnce, AReportThatWasNotSavedIsNotRecorded) {
  VipTree bbs;
  const std::string path = bbs.tree().programDir() + "KELTO.MSG";
  // Read before the file is removed, so that the second run gets the same template back and can
  // post the call that the first one could not.
  const std::string text = bbs.tree().read("kelto/KELTO.MSG");
  ::remove(path.c_str());
  EXPECT_EQ(bbs.run().exitCode, 1);
  EXPECT_FALSE(bbs.tree().exists("kelto/reported.dat"));
  bbs.tree().write("kelto/KELTO.MSG", text);
  EXPECT_EQ(bbs.run().exitCode, 0);
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
}

TEST(ReportedOnce, NodesFinishingAtOnceKeepEveryRecord) {
  constexpr int kNodes = 8;
  VipTree bbs;
  std::vector<fixtures::UserIndexRecord> users;
  std::vector<std::string> vips;
  // Nodes count from 1, so the names run from "Caller NumberB" for node 1 to "Caller NumberI" for
  // node 8. The record check below rebuilds the name from the node id with the same function.
  auto callerOf = [](int node) {
    return "Caller Number" + std::string(1, static_cast<char>('A' + node));
  };
  for (int node = 1; node <= kNodes; ++node) {
    users.push_back(fixtures::userRecord(callerOf(node)));
    vips.push_back(callerOf(node));
    bbs.tree().writeRaLog({kSeparatorLine, "> 13:38:48  " + callerOf(node) + " on-line at 2400",
                           "+ 13:45:00  " + callerOf(node) + " off-line"},
                          "NODE" + std::to_string(node) + ".LOG");
  }
  bbs.tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex(users));
  bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines(vips));
  // "*N" gives way to the number in TASK: node 3 reads NODE3.LOG, so the runs share the program
  // directory and the base but not the log.
  bbs.tree().writeRaConfig({"C:\\RA", "C:\\RA\\NODE*N.LOG"});

  // In round 1 the nodes all post; in round 2 they all have to find their call recorded. A record
  // lost to another node's write would show up as a second posting and a ninth message.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector never moves. The elements are read after the joins.
    std::vector<fixtures::RunOutcome> outcomes(kNodes);
    std::vector<std::thread> nodes;
    for (int node = 1; node <= kNodes; ++node) {
      // node is captured by value because the loop changes it while the threads run.
      nodes.emplace_back([&bbs, node, &outcomes] {
        outcomes[static_cast<size_t>(node - 1)] =
            bbs.run({.env = {{"TASK", std::to_string(node)}}});
      });
    }
    for (std::thread& node : nodes) node.join();
    for (const fixtures::RunOutcome& outcome : outcomes) {
      EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
      EXPECT_EQ(hasLine(outcome.screen, kBullet + "  Call already reported"), round == 2)
          << outcome.screen;
    }
    EXPECT_EQ(bbs.hudsonMessages(), static_cast<size_t>(kNodes));
  }

  const std::string records = bbs.tree().read("kelto/reported.dat");
  ASSERT_EQ(records.size(), kNodes * kReportedCallSize);
  std::set<std::string> nodesRecorded;
  for (size_t at = 0; at < records.size(); at += kReportedCallSize) {
    std::optional<ReportedCall> call =
        decodeReportedCall(reinterpret_cast<const uint8_t*>(records.data() + at));
    ASSERT_TRUE(call.has_value()) << at;
    nodesRecorded.insert(call->nodeId.str());
    // The caller is stored with a trailing blank, as in "Caller NumberB ".
    EXPECT_EQ(call->caller, callerOf(std::stoi(call->nodeId.str())) + " ");
  }
  // The set drops duplicates, so eight records of fewer than eight nodes would fail here although
  // the file size is right.
  EXPECT_EQ(nodesRecorded.size(), static_cast<size_t>(kNodes));
}

// A node script and a sysop's run by hand, or a DOS-side call of Kelto:
// runs of one node released together post the call once, in every store.
TEST(ReportedOnce, EightRunsOfOneNodeAtOncePostTheCallOnce) {
  constexpr int kRuns = 8;
  struct Store {
    const char* name;
    std::vector<std::string> config;
  } stores[] = {
      {"Hudson", {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"}},
      {"JAM", {"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\VIPREP"}},
      {"netmail",
       {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/5", "TONODE=2:280/5"}},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    VipTree bbs;
    bbs.tree().makeDirectory("JAM");
    bbs.tree().makeDirectory("NETMAIL");
    // The JAM area has to exist beforehand, because the program does not create one. It is made in
    // each round, whatever store the round uses.
    ASSERT_TRUE(
        fixtures::writeJamArea(bbs.tree().root() + "JAM/VIPREP", fixtures::buildJamArea({})));
    bbs.tree().writeProgramConfig(store.config);
    std::vector<fixtures::RunOutcome> outcomes(kRuns);
    // The latch holds each thread until all eight have arrived. Without it, an early run could
    // finish before the last thread starts, and the runs would not compete.
    std::latch start(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] {
        start.arrive_and_wait();
        outcomes[static_cast<size_t>(i)] = bbs.run({.env = {{"TASK", "1"}}});
      });
    }
    for (std::thread& run : runs) run.join();
    int saved = 0;
    int already = 0;
    for (const fixtures::RunOutcome& outcome : outcomes) {
      EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
      // Adds 1 for a match and 0 otherwise. One run saves and the other seven report the call as
      // known; losing the race is no error, so they exit with 0 as well.
      saved += outcome.screen.find(" Saved...") != std::string::npos;
      already += hasLine(outcome.screen, kBullet + "  Call already reported");
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(already, kRuns - 1);
    int logged = 0;
    for (const std::string& event : logEvents(bbs.tree().activityLog())) {
      logged += event.rfind("Message Saved OK! #", 0) == 0;
    }
    EXPECT_EQ(logged, 1);
  }
}

}  // namespace
}  // namespace kelto::testing
