/*
 * Turns the settings into the target of one report and, apart from that, names the first setting
 * that cannot serve as one. Both functions work on the settings alone and open nothing, so the
 * check can run before a store is touched; building the target does not repeat the check. The area
 * identifier packs type letter, board and path into one string without separators, which the store
 * code takes apart by position.
 */
#include "report/report_target.h"

#include <string_view>

#include "msgbase/hudson/hudson_format.h"
#include "report/store_readiness.h"
#include "shared/program_config.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr std::string_view kProgramIdentity = "Kelto 1.03";

}  // namespace

ReportTarget reportTarget(const RunOptions& options, const RunEnvironment& environment,
                          const ProgramConfig& config) {
  ReportTarget target;
  // Netmail between equal nodes keeps the program's name, as a local report does; only differing
  // nodes put the sysop's name there.
  const bool ownName = !config.netmail || config.fromNode == config.toNode;
  target.sender = ownName ? ShortText(kProgramIdentity) : config.sysopName;
  target.subject = options.specialList ? "Special User Check!" : "VIP Caller!";
  target.addressee = config.msgTo.empty() ? config.sysopName : config.msgTo;
  if (config.netmail) {
    target.areaId = "F" + config.mailPath;
  } else if (upperCaseAscii(config.baseType) == "H") {
    target.areaId = ShortText("H" + config.board.str() + config.msgBase.str());
  } else {
    target.areaId = ShortText(config.baseType.str() + config.msgBase.str());
  }
  target.templatePath = environment.programDir + "KELTO.MSG";
  return target;
}

std::string reportTargetProblem(const ProgramConfig& config) {
  auto tooLong = [](std::string_view keyword, const ShortText& path, char letter) {
    const size_t most = maxStorePathLength(letter);
    if (path.length() <= most) return std::string();
    return std::string(keyword) + " is longer than " + std::to_string(most) +
           " characters: a longer path would name some other place";
  };
  const ShortText& addressee = config.msgTo.empty() ? config.sysopName : config.msgTo;
  if (trimBlanksAndControls(addressee.view()).empty()) {
    return "SYSOP (or MSGTO) must name the report's addressee (SYSOP=)";
  }
  if (config.netmail) {
    if (config.mailPath.empty()) return "MAILPATH must name the netmail directory (MAILPATH=)";
    return tooLong("MAILPATH", config.mailPath, 'F');
  }
  if (config.baseType.empty()) {
    return "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=)";
  }
  // Taking the first character relies on the empty test above. A Hudson path may be shorter by the
  // board's digits, which share its room.
  if (std::string problem = tooLong("MSGBASE", config.msgBase, config.baseType[0]);
      !problem.empty()) {
    return problem;
  }
  if (upperCaseAscii(config.baseType) == "H" && !hudson::isBoardText(config.board.view())) {
    return withCommentHint(std::string(kHudsonBoardRule) + " (BOARD=" + config.board.str() + ")",
                           config.board.view());
  }
  return {};
}

}  // namespace kelto
