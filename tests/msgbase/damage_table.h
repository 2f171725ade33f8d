// Helpers of the checkers' tests, which damage a sound base as a table row
// says and compare what the checks tell with the row.
#ifndef KELTO_TESTS_MSGBASE_DAMAGE_TABLE_H_
#define KELTO_TESTS_MSGBASE_DAMAGE_TABLE_H_

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "msgbase/check_problem.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/faulty_files.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::testing {

using Lines = std::vector<std::string>;

// What a check found, one line per problem: "record: what", then " -> mend"
// when the next save mends it and " (harmless)" when it is no reason to
// refuse a save.
inline Lines problemLines(const CheckProblems& problems) {
  Lines lines;
  for (const CheckProblem& problem : problems) {
    std::string line = problem.record.str() + ": " + problem.what.str();
    if (problem.mendable()) line += " -> " + problem.mend.str();
    if (problem.harmless) line += " (harmless)";
    lines.push_back(line);
  }
  return lines;
}

// A Platform over files in memory, which faults can be set on.
struct MemoryPlatform {
  MemoryFiles memory;
  FaultyFiles files{memory};
  FakeSystem system;
  RecordingScreen screen;
  ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
};

// The codes of openReadOnly and of both checks of a store, and what each
// check told.
struct Checked {
  Status opened, whole, save;
  Lines wholeLines, saveLines;
};

// Opens `base` (read only) and locks it, sets the faults of `fault` and
// runs both checks, as keltomsg check and the save run them.
template <typename Base, typename Check>
Checked checkBothScopes(Base& base, MemoryPlatform& test, Check check,
                        const std::function<void(FaultyFiles&)>& fault) {
  Checked checked;
  checked.opened = base.openReadOnly();
  if (!checked.opened.ok()) return checked;
  EXPECT_TRUE(base.lockBase());
  if (fault) fault(test.files);
  CheckProblems whole, save;
  checked.whole = check(base, whole, CheckScope::kWhole);
  checked.save = check(base, save, CheckScope::kSave);
  checked.wholeLines = problemLines(whole);
  checked.saveLines = problemLines(save);
  return checked;
}

// One row: how a sound store is damaged, and what each check tells of it.
template <typename StoreFiles>
struct Damage {
  const char* what;
  std::function<void(StoreFiles&)> damage;
  Lines whole;  // what keltomsg check and /T tell
  Lines save;   // what the check before a save tells
};

template <typename StoreFiles>
void PrintTo(const Damage<StoreFiles>& damage, std::ostream* out) {
  *out << damage.what;
}

// The row's texts from checks that could read everything.
template <typename StoreFiles>
void expectTold(const Checked& checked, const Damage<StoreFiles>& row) {
  ASSERT_EQ(checked.opened.code(), 0);
  EXPECT_EQ(checked.whole.code(), 0);
  EXPECT_EQ(checked.save.code(), 0);
  EXPECT_EQ(checked.wholeLines, row.whole);
  EXPECT_EQ(checked.saveLines, row.save);
}

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_DAMAGE_TABLE_H_
