/*
 * Turns the parsed settings and the template's header commands into messages for the sysop,
 * changing neither. The refusing checks return one string, where empty means "go on", and stop at
 * the first problem. startupProblem chains them: setting values, then address syntax, then the
 * presence of an origin. settingsWarnings stands apart: it refuses nothing and gathers each
 * surprise it finds into a list.
 */
#include "run/settings_problems.h"

#include "report/sysop_message.h"
#include "shared/net_address.h"
#include "shared/program_config.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

std::string rejected(std::string_view rule, std::string_view keyword, const ShortText& value) {
  return withCommentHint(std::string(rule) + " (" + std::string(keyword) + "=" + value.str() + ")",
                         value.view());
}

// What the report's addressee will be, as the store's header gets it.
std::string shownName(std::string_view text) {
  // Names are compared in this form, so "John_Doe" and "John Doe" count as the same addressee;
  // case still matters.
  std::string name(trimBlanksAndControls(text));
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace

std::string settingValueProblem(const ProgramConfig& config) {
  // Netmail skips this check: BASETYPE=X passes with netmail set and is refused without it.
  if (!config.netmail && !config.baseType.empty()) {
    const ShortText type = upperCaseAscii(config.baseType);
    // The value was upper-cased first, so "h" and "j" pass too.
    if (type != "H" && type != "J") {
      return rejected("BASETYPE must be H for a Hudson base or J for a JAM area", "BASETYPE",
                      config.baseType);
    }
  }
  // Only whether the text parses counts; the number itself is dropped.
  int32_t column = 0;
  if (!config.copyColumnText.empty() && !readLong(config.copyColumnText.view(), &column)) {
    return rejected("COPYCOLUMN must be the column number of the caller's name", "COPYCOLUMN",
                    config.copyColumnText);
  }
  return notifySettingProblem(config);
}

std::string notifySettingProblem(const ProgramConfig& config) {
  if (config.notifyCut) {
    return "NOTIFY is longer than a KELTO.CFG line may be (255 characters): a command cut "
           "short would run something else";
  }
  int32_t seconds = 0;
  // The range is tested only after a successful parse. 1 and 3600 pass, 0 and 3601 are refused,
  // and an empty value is accepted.
  if (!config.notifyWaitText.empty() &&
      (!readLong(config.notifyWaitText.view(), &seconds) || seconds < 1 || seconds > 3600)) {
    return rejected("NOTIFYWAIT must be the seconds the NOTIFY command may take, 1 to 3600",
                    "NOTIFYWAIT", config.notifyWaitText);
  }
  return {};
}

std::string originProblem(const ProgramConfig& config, const TemplateHeader& header) {
  if (!config.netmail && !config.echoMail) return {};
  const NetAddress fromNode = parseNodeText(config.fromNode);
  // One part other than 0 is enough: 0:0/5 counts as an address, 0:0/0 does not.
  auto named = [](const NetAddress& a) { return a.zone != 0 || a.net != 0 || a.node != 0; };
  if (named(fromNode)) return {};
  // The template's origin is consulted only when FROMNODE names nothing; one that does not parse
  // counts as absent.
  if (header.origin) {
    bool valid = true;
    const NetAddress origin =
        parseAddress(header.origin->view(), parseNodeText(config.toNode), &valid);
    if (valid && named(origin)) return {};
  }
  return std::string("FROMNODE must give this system's address (FROMNODE=zone:net/node) for ") +
         (config.netmail ? "netmail" : "echomail") + ": the report would come from 0:0/0";
}

std::string addressesProblem(const ProgramConfig& config, const TemplateHeader& header) {
  const std::string problem = addressProblem(config);
  // Both raw values go to the hint, joined, because the problem text does not tell this function
  // which address failed.
  if (!problem.empty())
    return withCommentHint(problem, config.fromNode.str() + config.toNode.str());
  return originProblem(config, header);
}

std::string startupProblem(const ProgramConfig& config, const TemplateHeader& header) {
  const std::string problem = settingValueProblem(config);
  return problem.empty() ? addressesProblem(config, header) : problem;
}

std::vector<std::string> settingsWarnings(const ProgramConfig& config,
                                          const TemplateHeader& header) {
  std::vector<std::string> warnings;
  const std::pair<std::string_view, const ShortText*> texts[] = {
      {"SYSOP", &config.sysopName},
      {"MSGTO", &config.msgTo},
      {"SYSTEM", &config.systemName},
      {"ORIGIN", &config.origin},
  };
  for (const auto& [keyword, value] : texts) {
    // The blank is part of the match: "A ;B" is warned about, "A;B" is not.
    if (value->view().find(" ;") == std::string_view::npos) continue;
    warnings.push_back(std::string(keyword) + "=" + value->str() +
                       " holds \" ;\": the report shows it as part of the value; comments go "
                       "on lines of their own");
  }
  if (header.toName) {
    const bool toMsgTo = !config.msgTo.empty();
    // A MSGTO that is set takes precedence over SYSOP, and the warning names whichever keyword was
    // used.
    const ShortText& addressee = toMsgTo ? config.msgTo : config.sysopName;
    const std::string sentTo = shownName(header.toName->view());
    if (sentTo != shownName(addressee.view())) {
      warnings.push_back("the template's %T line sends the report to " + sentTo + ", not " +
                         (toMsgTo ? "MSGTO=" : "SYSOP=") + addressee.str());
    }
  }
  if (header.origin && (config.netmail || config.echoMail)) {
    bool valid = true;
    const NetAddress fromNode = parseNodeText(config.fromNode);
    const NetAddress origin =
        parseAddress(header.origin->view(), parseNodeText(config.toNode), &valid);
    // A %D address that does not parse gives no warning here, since there is nothing sound to
    // compare or show.
    if (valid && origin != fromNode) {
      warnings.push_back("the template's %D line puts " + formatAddress(origin).str() +
                         " in the origin line, not FROMNODE=" + config.fromNode.str());
    }
  }
  return warnings;
}

}  // namespace kelto
