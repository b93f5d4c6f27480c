/*
 * Turns the words after "monitor" into an Action. parse() takes --help, -h and --json from
 * anywhere on the line. parse_words() then dispatches on the first remaining word to the power,
 * now, history or config form. config set passes the rest of the line to parse_set_options(),
 * which checks each flag against kOptions, a table of which resources have which record field.
 * Numbers are read by parse_decimal with a 32-bit ceiling. Every error message is a single phrase
 * that run() completes with a pointer to --help.
 */
#include "console/CMonitorArgs.h"

#include <cstdint>

#include "console/decimal.h"

namespace console {

const char CMonitorArgs::kInterface[] = "ISystemResourcesAnomalyDetection";

namespace {

// One settable option: the flag typed, the record field it changes and a space-separated list of
// the resources whose records have that field.
struct Option {
  const char* flag;
  const char* field;
  const char* resources;  // the resources whose records have the field
};

const Option kOptions[] = {
    {"--power", "power", "cpu mem net disk"},
    {"--duration", "duration", "cpu mem net"},
    {"--max-used", "max_used", "cpu mem"},
    {"--up-threshold", "up_threshold", "net"},
    {"--down-threshold", "down_threshold", "net"},
    {"--threshold", "threshold", "disk"},
    {"--alarm-method", "alarm_method", "cpu mem net disk"},
    {"--sampling-interval", "sampling_interval", "cpu mem net disk"},
    {"--alarm-interval", "alarm_interval", "cpu mem net disk"},
};

bool is_resource(const std::string& word) {
  return word == "cpu" || word == "mem" || word == "net" || word == "disk";
}

bool has_word(const std::string& list, const std::string& word) {
  // Padding both sides with spaces lets only whole words match: "mem" is found in "cpu mem net",
  // but "me" is not.
  return (" " + list + " ").find(" " + word + " ") != std::string::npos;
}

bool parse_on_off(const std::string& word, bool& on) {
  if (word != "on" && word != "off") return false;
  on = word == "on";
  return true;
}

// Consumes flag and value pairs starting at `from`, stepping by two. If a flag is repeated, the
// later value overwrites the earlier one in `fields`.
bool parse_set_options(const std::vector<std::string>& words, std::size_t from,
                       CMonitorArgs::Action& out, std::string& error) {
  for (std::size_t i = from; i < words.size(); i += 2) {
    const std::string& flag = words[i];
    // --id is accepted only for disk. For any other resource it falls through to the "has no
    // option" error below.
    const bool id = flag == "--id" && out.resource == "disk";
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (flag == o.flag) option = &o;
    // An option the resource lacks is named as such, with or without a value.
    if (!id && (option == nullptr || !has_word(option->resources, out.resource))) {
      error = "config set " + out.resource + " has no option " + flag;
      return false;
    }
    // A known flag at the very end of the line, with no value after it.
    if (i + 1 >= words.size()) {
      error = flag + " needs a value";
      return false;
    }
    const std::string& value = words[i + 1];
    if (id) {
      // The disk id is a string, not a number, so it is kept apart from `fields`.
      out.disk_id = value;
      continue;
    }
    if (flag == "--power") {
      bool on = false;
      if (!parse_on_off(value, on)) {
        error = "--power takes on or off";
        return false;
      }
      // Stored as 1 or 0 like every other field; CMonitorCommand turns it back into a JSON bool.
      out.fields[option->field] = on ? 1 : 0;
      continue;
    }
    std::uint64_t number = 0;
    // The message names the accepted range, 0 to 4294967295, which fits the unsigned int stored
    // below.
    if (!parse_decimal(value, 0xFFFFFFFFu, number)) {
      error = flag + " takes a number from 0 to 4294967295, not \"" + value + "\"";
      return false;
    }
    out.fields[option->field] = static_cast<unsigned int>(number);
  }
  // Checked after the loop, so --id may appear anywhere among the options.
  if (out.resource == "disk" && out.disk_id.empty()) {
    error = "config set disk needs --id DEVICE";
    return false;
  }
  return true;
}

bool parse_words(const std::vector<std::string>& w, CMonitorArgs::Action& out, std::string& error) {
  // No words left, for example after a bare --json, asks for help.
  if (w.empty()) return true;  // help
  if (w[0] == "power") {
    if (w.size() == 1) {
      out.verb = CMonitorArgs::kPowerShow;
      return true;
    }
    out.verb = CMonitorArgs::kPowerSet;
    // Accepts exactly one more word, and it must be on or off; extra words are an error.
    if (w.size() == 2 && parse_on_off(w[1], out.on)) return true;
    error = "power takes on, off or nothing";
    return false;
  }
  if (w[0] == "now") {
    out.verb = CMonitorArgs::kNow;
    if (w.size() == 1) return true;
    error = "now takes no arguments";
    return false;
  }
  if (w[0] == "history") {
    out.verb = CMonitorArgs::kHistory;
    if (w.size() < 2 || !is_resource(w[1])) {
      error = "history needs cpu, mem, net or disk";
      return false;
    }
    out.resource = w[1];
    if (w.size() == 2) return true;
    std::uint64_t limit = 0;
    // Only the exact form "history R --limit N" with N of at least 1 is accepted. An explicit
    // --limit 0 is refused, even though a limit of 0 in Action means every row.
    if (w.size() == 4 && w[2] == "--limit" && parse_decimal(w[3], 0xFFFFFFFFu, limit) &&
        limit > 0) {
      out.limit = static_cast<std::size_t>(limit);
      return true;
    }
    error = "history takes only --limit N, N from 1 to 4294967295";
    return false;
  }
  if (w[0] == "config") {
    // Both the get or set word and a known resource are required before any option is looked at.
    if (w.size() < 3 || (w[1] != "get" && w[1] != "set") || !is_resource(w[2])) {
      error = "config needs get or set and cpu, mem, net or disk";
      return false;
    }
    out.resource = w[2];
    if (w[1] == "get") {
      out.verb = CMonitorArgs::kConfigGet;
      if (w.size() == 3) return true;
      error = "config get takes no options";
      return false;
    }
    out.verb = CMonitorArgs::kConfigSet;
    // Options start after "config set RESOURCE", that is, at index 3.
    return parse_set_options(w, 3, out, error);
  }
  error = "unknown monitor command \"" + w[0] + "\"";
  return false;
}

}  // namespace

bool CMonitorArgs::parse(const std::vector<std::string>& args, Action& out, std::string& error) {
  // out is reset first so that it never keeps values from an earlier parse.
  out = Action();
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    // Help wins wherever it appears, even next to invalid words. Resetting out drops a --json that
    // was already seen and leaves the verb as kHelp.
    if (arg == "--help" || arg == "-h") {
      out = Action();
      return true;
    }
    // --json may stand anywhere: "monitor --json history cpu" yields the words history and cpu
    // with json set.
    if (arg == "--json") {
      out.json = true;
    } else {
      words.push_back(arg);
    }
  }
  bool json = out.json;
  if (!parse_words(words, out, error)) return false;
  out.json = json;
  return true;
}

std::string CMonitorArgs::usage() {
  return "usage: agentctl monitor power [on|off]\n"
         "       agentctl monitor config get cpu|mem|net|disk\n"
         "       agentctl monitor config set cpu|mem|net|disk [OPTION VALUE ...]\n"
         "       agentctl monitor now\n"
         "       agentctl monitor history cpu|mem|net|disk [--limit N]\n"
         "\n"
         "  power    show or switch the agent-wide resource monitoring switch\n"
         "  config   show or change the monitoring settings of one resource; set reads\n"
         "           the current settings first and changes only the options given:\n"
         "             --power on|off, --duration S (seconds an anomaly must last),\n"
         "             --max-used P (cpu, mem: percent), --up-threshold MB and\n"
         "             --down-threshold MB (net: MB per second), --threshold P (disk:\n"
         "             percent), --alarm-method BITS (1 mail, 2 short message, 4 warning\n"
         "             window), --sampling-interval S, --alarm-interval S; disk needs\n"
         "             --id DEVICE (as /etc/mtab names it)\n"
         "  now      live CPU usage, memory, network speed and disks\n"
         "  history  the stored samples of one resource, oldest first; --limit N shows\n"
         "           the newest N\n"
         "\n"
         "  --json   one JSON object per line instead of a table (amounts in bytes)\n";
}

}  // namespace console
