/*
 * Parses the arguments of agentctl's blacklist command into an Action that names the verb, the
 * agent method on interface kInterface and the verb's operands. parse clears the Action, returns
 * true at once when --help or -h appears anywhere, matches args[0] against the seven verbs and
 * hands the whole vector to one of three helpers: parse_scope for a range with an optional
 * time-out, parse_part for a list part, or parse_switch for on/off. Each helper either fills the
 * Action and returns true, or writes one message to error and returns false. usage returns the
 * matching help text.
 */
#include "console/CBlacklistArgs.h"

#include <cstdint>
#include <limits>

#include "console/decimal.h"
#include "platform/ipfilter/CIpRange.h"
#include "utility/CIpText.h"

namespace console {

// Name of the agent interface whose methods the parsed Action names.
const char CBlacklistArgs::kInterface[] = "IIpBlackListManager";

namespace {

// sizeof kTimeoutOption is 10, the nine characters plus the terminating NUL, which is exactly the
// length of "--timeout=". The prefix compare and the substr in parse_scope both rely on this.
const char kTimeoutOption[] = "--timeout";

// A number from 1 to the largest u32, digits only.
bool parse_timeout(const std::string& text, std::uint32_t& out) {
  // parse_decimal caps the value at the largest u32. The extra zero check turns "0" into an error,
  // so "0" and "4294967296" both fail while "4294967295" passes.
  std::uint64_t value = 0;
  if (!parse_decimal(text, std::numeric_limits<std::uint32_t>::max(), value) || value == 0)
    return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// Lets every check report and fail in a single return statement.
bool fail(const std::string& text, std::string& error) {
  error = text;
  return false;
}

// Whether the packet filter takes the range: add and post refuse here, with
// one message, what the agent would refuse (post gets no answer at all).
bool filterable(const std::string& range, const rpc::IpScope& scope, std::string& error) {
  // When CIpRange::valid rejects the pair, the range is refused here rather than being handed to
  // the agent.
  if (ipfilter::CIpRange::valid(scope.start_ip, scope.end_ip)) return true;
  return fail(
      "the packet filter refuses range \"" + range + "\": it would block the whole address space",
      error);
}

// del: RANGE. add and post (`adding`): RANGE [--timeout S], in either order,
// and only a range the packet filter takes.
bool parse_scope(const std::string& verb, const std::vector<std::string>& args, bool adding,
                 CBlacklistArgs::Action& out, std::string& error) {
  // Parsing starts at index 1 because args[0] is the verb itself.
  std::string range;
  bool timeout_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    // Matches "--timeout" exactly or anything that begins with "--timeout=". For example
    // "--timeout=300" yields the value "300" through substr(10).
    bool is_timeout = arg == kTimeoutOption ||
                      arg.compare(0, sizeof kTimeoutOption, std::string(kTimeoutOption) + "=") == 0;
    // For del, adding is false, so a time-out argument falls through to the dash branch and is
    // refused as an option that del does not take.
    if (is_timeout && adding) {
      if (arg == kTimeoutOption) {
        // A trailing "--timeout" with nothing after it has no value to read.
        if (i + 1 == args.size()) return fail("--timeout needs a number of seconds", error);
        // The next argument is consumed even if it starts with '-'. For example "--timeout -5"
        // gives the value "-5", which parse_timeout then rejects.
        value = args[++i];
      } else {
        value = arg.substr(sizeof kTimeoutOption);
      }
      // The duplicate check runs after the value has been taken, so the second option's value is
      // consumed before the error is reported.
      if (timeout_given) return fail("--timeout given twice", error);
      // parse_timeout writes time_out only on success, so a rejected value leaves the field as
      // Action() set it.
      if (!parse_timeout(value, out.scope.time_out)) {
        return fail("--timeout needs seconds from 1 to 4294967295, not \"" + value +
                        "\" (leave it out for a persistent entry)",
                    error);
      }
      timeout_given = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail(verb + " does not take \"" + arg + "\"", error);
    } else if (!range.empty()) {
      return fail(verb + " takes one range, got \"" + range + "\" and \"" + arg + "\"", error);
    } else {
      range = arg;
    }
  }
  // This also covers explicitly empty arguments, because they leave range empty.
  if (range.empty()) return fail(verb + " needs a range A or A-B", error);
  out.has_scope = true;
  // parse_range fills the start and end addresses, or puts its own message in error.
  if (!utility::CIpText::parse_range(range, out.scope.start_ip, out.scope.end_ip, error)) {
    return false;
  }
  // Only add and post check the range against the packet filter. del is not checked, so an
  // existing entry can still be removed.
  return !adding || filterable(range, out.scope, error);
}

// list and clear: [--temp | --persis].
bool parse_part(const std::string& verb, const std::vector<std::string>& args,
                CBlacklistArgs::Action& out, std::string& error) {
  // args includes the verb, so a size above 2 means more than one option was given.
  if (args.size() > 2) return fail(verb + " takes at most one of --temp and --persis", error);
  if (args.size() == 2) {
    if (args[1] == "--temp") {
      out.part = CBlacklistArgs::kTemp;
    } else if (args[1] == "--persis") {
      out.part = CBlacklistArgs::kPersistent;
    } else {
      return fail(verb + " takes --temp or --persis, not \"" + args[1] + "\"", error);
    }
  }
  static const char* const kQueries[] = {"query_ip_blacklist", "query_ip_temp_blacklist",
                                         "query_ip_persis_blacklist"};
  static const char* const kClears[] = {"clear_ip_blacklist", "clear_ip_temp_blacklist",
                                        "clear_ip_persis_blacklist"};
  // part is used as an index into both three-entry tables. It must therefore stay within 0 to 2,
  // in the order whole list, temporary, persistent. out.verb was already set by parse.
  out.method = (out.verb == CBlacklistArgs::kList ? kQueries : kClears)[out.part];
  return true;
}

// filter and persis: on | off.
bool parse_switch(const std::string& verb, const std::vector<std::string>& args,
                  CBlacklistArgs::Action& out, std::string& error) {
  // The argument must be exactly "on" or "off", with no other spelling accepted.
  if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
    return fail(verb + " takes exactly one of on and off", error);
  }
  out.on = args[1] == "on";
  if (out.verb == CBlacklistArgs::kFilter) {
    out.method = out.on ? "start_ip_filter" : "stop_ip_filter";
  } else {
    out.method = out.on ? "start_ip_persis_blacklist" : "stop_ip_persis_blacklist";
  }
  return true;
}

}  // namespace

bool CBlacklistArgs::parse(const std::vector<std::string>& args, Action& out, std::string& error) {
  // The Action is reset first, so a failed or help-only parse leaves no fields from an earlier
  // call.
  out = Action();
  for (const std::string& arg : args) {
    // Help wins over everything else. {"add", "bad", "-h"} returns true with a cleared Action and
    // no error.
    if (arg == "--help" || arg == "-h") return true;
  }
  if (args.empty()) return fail("blacklist needs a command", error);
  const std::string& verb = args[0];
  static const struct {
    const char* name;
    Verb verb;
  } kVerbs[] = {{"add", kAdd},       {"del", kDel},       {"list", kList}, {"clear", kClear},
                {"filter", kFilter}, {"persis", kPersis}, {"post", kPost}};
  // The loop does not break, but the names are distinct, so at most one of them matches. A name
  // that matches nothing leaves out.verb as Action() set it, and that value must fall to the
  // default case to be reported.
  for (const auto& known : kVerbs) {
    if (verb == known.name) out.verb = known.verb;
  }
  switch (out.verb) {
    case kAdd:
      out.method = "add_ip_scope_into_blacklist";
      return parse_scope(verb, args, true, out, error);
    // post sets no method. It is parsed exactly like add.
    case kPost:
      return parse_scope(verb, args, true, out, error);
    case kDel:
      out.method = "del_ip_scope_into_blacklist";
      return parse_scope(verb, args, false, out, error);
    // parse_part picks its method table from out.verb, so both verbs share the same part parsing.
    case kList:
    case kClear:
      return parse_part(verb, args, out, error);
    case kFilter:
    case kPersis:
      return parse_switch(verb, args, out, error);
    default:
      return fail("unknown blacklist command \"" + verb + "\"", error);
  }
}

// The sample lines show the list output format, with the time-out in seconds on temporary entries.
std::string CBlacklistArgs::usage() {
  return "usage: agentctl [--install-dir DIR] [--socket PATH] blacklist COMMAND\n"
         "\n"
         "  add RANGE [--timeout S]  put RANGE on the blacklist: for S seconds, or\n"
         "                           persistently (kept in the rule file) without --timeout\n"
         "  del RANGE                take RANGE off; start and end must match an entry\n"
         "  list [--temp|--persis]   print the whole list, or only its temporary or\n"
         "                           persistent part, one entry per line:\n"
         "                             10.0.0.1-10.0.0.255              persistent\n"
         "                             10.0.0.1-10.0.0.255 timeout=300  temporary, time-out\n"
         "                                                              in seconds\n"
         "  clear [--temp|--persis]  empty the whole list, or one part of it\n"
         "  filter on|off            switch IP filtering on or off\n"
         "  persis on|off            switch the persistent blacklist on or off\n"
         "  post RANGE [--timeout S] post RANGE to the agent's intake message queue, as\n"
         "                           other agent processes do; the agent sends no reply\n"
         "                           and logs the outcome in runlog/ip_blacklist.txt\n"
         "\n"
         "  RANGE is an IPv4 address A or a range A-B (B not below A), dotted decimal,\n"
         "  e.g. 10.0.0.1 or 10.0.0.1-10.0.0.255.\n"
         "\n"
         "exit status: 0 success, 1 the agent refused or failed (or no agent reads the\n"
         "             queue), 2 usage error or agent unreachable\n";
}

}  // namespace console
