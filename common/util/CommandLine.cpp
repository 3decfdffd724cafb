/*
 * Turns a program's arguments into a Decision and builds the texts a start prints about it. A
 * start asks informational (or answerInformational) on the raw arguments and strips the toolkit's
 * options with withoutToolkitOptions. It then passes the rest to decide, and the Decision to
 * refusal, which prints and returns kUsageStatus. No function here keeps state, and the printing
 * ones write only to the stream they are given.
 */
#include "util/CommandLine.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace corvane {

namespace {

constexpr const char* kEndOfOptions = "--";

// Only exact spellings count: "-help", "--h" or "--help=x" are not informational, and decide
// refuses them unless the program lists them as switches.
std::optional<CommandLine::Action> informationalOption(const std::string& argument) {
  if (argument == "--help" || argument == "-h") return CommandLine::Action::help;
  if (argument == "--version") return CommandLine::Action::version;
  return std::nullopt;
}

// A lone "-" is a name, as for most programs, not an option.
bool isOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// The toolkit's own options, as its application object takes them (with one dash or two), and
// those of its X11 platform: those followed by a value, those written "-option=value" and those
// that stand alone. Of those followed by a value, some are taken with no value after them too,
// the others are then left to the program.
constexpr std::string_view kToolkitValued[] = {"session", "style",         "stylesheet", "display",
                                               "name",    "qmljsdebugger", "visual"};
// These always take the next argument as their value, even one beginning with '-'; as the last
// argument they are simply dropped.
constexpr std::string_view kToolkitValuedOrAlone[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "geometry",      "title",  "icon"};
// Each entry ends in '=', so it is compared with the name up to and including its first '='.
constexpr std::string_view kToolkitJoined[] = {"style=", "stylesheet=", "qmljsdebugger="};
constexpr std::string_view kToolkitFlags[] = {"reverse", "widgetcount", "testability", "nograb",
                                              "dograb"};

std::string tryHelp(const std::string& program) {
  return "Try '" + program + " --help' for more information.\n";
}

}  // namespace

bool CommandLine::Decision::has(const std::string& option) const {
  return std::find(switches.begin(), switches.end(), option) != switches.end();
}

std::optional<std::string> CommandLine::Decision::lastOperand() const {
  if (operands.empty()) return std::nullopt;
  return operands.back();
}

// Without argv, or with argc below 1, there are no arguments; otherwise argv[0], the program path,
// is left out, so argc 1 gives an empty list.
std::vector<std::string> CommandLine::arguments(int argc, char** argv) {
  if (argc < 1 || !argv) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::vector<std::string> CommandLine::withoutToolkitOptions(
    const std::vector<std::string>& arguments) {
  auto listed = [](std::string_view name, const auto& names) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  };
  std::vector<std::string> left;
  // The toolkit reads every argument, "--" and what follows it included.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!isOption(argument)) {
      left.push_back(argument);
      continue;
    }
    std::string_view name = argument;
    // One dash or two give the same name: "-style" and "--style" both leave "style".
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const size_t equals = name.find('=');
    // For example, "--style=fusion" leaves the name "style=fusion"; the '=' is at 5, its prefix
    // "style=" is listed, and the whole argument goes.
    if (equals != std::string_view::npos && listed(name.substr(0, equals + 1), kToolkitJoined))
      continue;
    if (listed(name, kToolkitFlags)) continue;
    // ["-display", ":0", "clip.mov"] leaves ["clip.mov"], because the index moves past ":0". A
    // kToolkitValued name given last has no value, so it stays for decide to judge.
    if (listed(name, kToolkitValuedOrAlone) ||
        (listed(name, kToolkitValued) && i + 1 < arguments.size())) {
      ++i;  // its value, when there is one
      continue;
    }
    // An option the toolkit does not take stays, so decide can refuse it or find it among the
    // program's switches.
    left.push_back(argument);
  }
  return left;
}

std::optional<CommandLine::Action> CommandLine::informational(
    const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Stops at "--": in "prog -- --help", "--help" is a name, and decide makes it an operand too.
    if (argument == kEndOfOptions) break;
    if (auto action = informationalOption(argument)) return action;
  }
  return std::nullopt;
}

CommandLine::Decision CommandLine::decide(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& switches) {
  Decision decision;
  // Only the first "--" ends the options; a later one is an operand, so ["--", "--", "-x"] gives
  // the operands ["--", "-x"].
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == kEndOfOptions) {
      options = false;
      continue;
    }
    // Everything after "--" lands here, and so does a lone "-" or any argument not starting with
    // '-'.
    if (!options || !isOption(argument)) {
      decision.operands.push_back(argument);
      continue;
    }
    // Asked for anywhere before "--", help or version is the answer, whatever else is there.
    if (auto action = informationalOption(argument)) {
      // A fresh Decision drops the operands and switches gathered so far, and an unknownOption
      // already recorded gives way to help or version.
      Decision asked;
      asked.action = *action;
      return asked;
    }
    if (std::find(switches.begin(), switches.end(), argument) != switches.end()) {
      // A switch given twice is recorded once, at its first place.
      if (!decision.has(argument)) decision.switches.push_back(argument);
    } else if (decision.action == Action::run) {
      // The first one refused is named; nothing of the start runs.
      decision.action = Action::unknownOption;
      // Only the first refused option is named: once action is unknownOption this branch no longer
      // runs, but operands and switches are still gathered. For example, ["-x", "-y"] names "-x".
      decision.option = argument;
    }
  }
  return decision;
}

std::string CommandLine::usage(const std::string& program, const Usage& usage) {
  std::string text;
  // Later lines are indented by seven spaces, the width of "Usage: ". An empty synopsis gives the
  // bare name: program "corvane" with {"", "[video-file]"} gives "Usage: corvane" and then "
  // corvane [video-file]".
  for (size_t i = 0; i < usage.synopses.size(); ++i)
    text += std::string(i == 0 ? "Usage: " : "       ") + program +
            (usage.synopses[i].empty() ? "" : " " + usage.synopses[i]) + "\n";
  // With no synopses, a single bare usage line still opens the text.
  if (usage.synopses.empty()) text += "Usage: " + program + "\n";
  // description and options must end in "\n" themselves; the program's options come before help,
  // version and "--".
  return text + "\n" + usage.description +
         "\n"
         "Options:\n" +
         usage.options +
         "  -h, --help      show this help and quit\n"
         "  --version       show the version and quit\n"
         "  --              end of the options: what follows is a name, even if it starts\n"
         "                  with '-'\n"
         "\n"
         "See " +
         program + "(1) for the files it keeps.\n";
}

std::string CommandLine::version(const std::string& name, const std::string& version) {
  return name + " " + version + "\n";
}

std::string CommandLine::unknownOptionMessage(const std::string& program,
                                              const std::string& option) {
  return program + ": unknown option '" + option + "'\n" + tryHelp(program);
}

std::string CommandLine::unexpectedOperandMessage(const std::string& program,
                                                  const std::string& operand) {
  return program + ": takes no file or other name, was given '" + operand + "'\n" +
         tryHelp(program);
}

std::string CommandLine::extraOperandMessage(const std::string& program, const std::string& first,
                                             const std::string& extra) {
  return program + ": takes one file, was given '" + first + "' and also '" + extra + "'\n" +
         tryHelp(program);
}

std::optional<int> CommandLine::answerInformational(const std::vector<std::string>& arguments,
                                                    const std::string& program,
                                                    const std::string& name,
                                                    const std::string& versionText,
                                                    const Usage& usage, std::ostream& out) {
  auto asked = informational(arguments);
  if (!asked) return std::nullopt;
  // The usage for help, the version line otherwise; the flush puts the text out before the caller
  // ends the start with status 0.
  out << (*asked == Action::help ? CommandLine::usage(program, usage) : version(name, versionText))
      << std::flush;
  return 0;
}

std::optional<int> CommandLine::refusal(const Decision& decision, const std::string& program,
                                        size_t namesTaken, std::ostream& err) {
  // Checked before the number of names, so an unknown option is what gets reported when both are
  // wrong.
  if (decision.action == Action::unknownOption) {
    err << unknownOptionMessage(program, decision.option) << std::flush;
    return kUsageStatus;
  }
  // With namesTaken 0 and ["a"], 'a' is named as unexpected. With namesTaken 1 and ["a", "b",
  // "c"], 'a' and 'b' are named. With namesTaken 1 and ["a"], nothing is refused.
  if (decision.operands.size() <= namesTaken) return std::nullopt;
  // A name beyond those taken would be dropped without a word: the first one too many is named.
  err << (namesTaken == 0 ? unexpectedOperandMessage(program, decision.operands.front())
                          : extraOperandMessage(program, decision.operands[namesTaken - 1],
                                                decision.operands[namesTaken]))
      << std::flush;
  return kUsageStatus;
}

}  // namespace corvane
