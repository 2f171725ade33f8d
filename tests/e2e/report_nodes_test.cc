// Eight nodes end VIP calls at the same moment: eight runs of the program at
// once post into one message store and write one activity log. Every report
// lands under a number of its own, with its own caller, and the log keeps
// every line whole.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

constexpr int kNodes = 8;

std::string callerOf(int node) {
  return "Caller Number" + std::string(1, static_cast<char>('A' + node));
}

class NodesTree : public RunTree {
 public:
  explicit NodesTree(const std::vector<std::string>& config) {
    std::vector<fixtures::UserIndexRecord> users;
    std::vector<std::string> vips;
    for (int node = 1; node <= kNodes; ++node) {
      users.push_back(fixtures::userRecord(callerOf(node)));
      vips.push_back(callerOf(node));
      tree().writeRaLog({kSeparatorLine, "> 13:38:48  " + callerOf(node) + " on-line at 2400",
                         ": 13:39:10  Download: FILE1.ZIP",
                         "+ 13:45:00  " + callerOf(node) + " off-line"},
                        "NODE" + std::to_string(node) + ".LOG");
    }
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex(users));
    tree().write("ra/VIP.CTL", fixtures::crlfLines(vips));
    tree().writeRaConfig({"C:\\RA", "C:\\RA\\NODE*N.LOG"});
    tree().writeProgramConfig(config);
    tree().write("kelto/KELTO.MSG", fixtures::crlfLines({"Call of @N"}));
  }

  // Runs every node at once; returns their outcomes.
  std::vector<fixtures::RunOutcome> runAllNodes() {
    std::vector<fixtures::RunOutcome> outcomes(kNodes);
    std::vector<std::thread> nodes;
    for (int node = 1; node <= kNodes; ++node) {
      nodes.emplace_back([this, node, &outcomes] {
        outcomes[static_cast<size_t>(node - 1)] = run({.env = {{"TASK", std::to_string(node)}}});
      });
    }
    for (std::thread& t : nodes) t.join();
    return outcomes;
  }

  // The numbers of "Message Saved OK! #n" in the shared log; every line of
  // the log must be whole (logEvents fails the test on a broken one).
  std::multiset<std::string> savedNumbers() {
    std::multiset<std::string> numbers;
    for (const std::string& event : logEvents(tree().activityLog())) {
      const std::string prefix = "Message Saved OK! #";
      if (event.rfind(prefix, 0) == 0) numbers.insert(event.substr(prefix.size()));
    }
    return numbers;
  }
};

const std::multiset<std::string> kOneToEight = {"1", "2", "3", "4", "5", "6", "7", "8"};

TEST(ReportNodes, EightNodesPostIntoOneHudsonBoard) {
  NodesTree bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
  for (const fixtures::RunOutcome& outcome : bbs.runAllNodes()) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  }
  EXPECT_EQ(bbs.savedNumbers(), kOneToEight);
  const std::string text = bbs.tree().read("MSGBASE/msgtxt.bbs");
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_NE(text.find("Call of " + callerOf(node) + "\r"), std::string::npos) << node;
  }
  EXPECT_EQ(bbs.tree().read("MSGBASE/msghdr.bbs").size(), 8u * 187u);
}

TEST(ReportNodes, EightNodesPostIntoOneNetmailDirectory) {
  NodesTree bbs(
      {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/5", "TONODE=2:280/1"});
  bbs.tree().makeDirectory("NETMAIL");
  for (const fixtures::RunOutcome& outcome : bbs.runAllNodes()) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  }
  // Writers that collide on a number move on to higher ones, so the numbers
  // are distinct but need not be 1 to 8.
  const std::multiset<std::string> numbers = bbs.savedNumbers();
  EXPECT_EQ(numbers.size(), 8u);
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 8u);
  std::set<std::string> callers;
  for (const std::string& number : numbers) {
    const std::string message = bbs.tree().read("NETMAIL/" + number + ".msg");
    for (int node = 1; node <= kNodes; ++node) {
      if (message.find("Call of " + callerOf(node) + "\r") != std::string::npos) {
        callers.insert(callerOf(node));
      }
    }
  }
  EXPECT_EQ(callers.size(), 8u);
  EXPECT_EQ(RunTree::entries(bbs.tree().root() + "NETMAIL").size(), 8u);  // no work file left
}

}  // namespace
}  // namespace kelto::testing
