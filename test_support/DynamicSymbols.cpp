/*
 * Runs /usr/bin/nm through CProgram with a throwaway TempDir as its working directory and keeps
 * the third whitespace-separated field of each output line. A nonzero exit gives an empty set, and
 * lines with fewer than three fields are skipped.
 */
#include "test_support/DynamicSymbols.h"

#include <sstream>

#include "test_support/CProgram.h"
#include "test_support/TempDir.h"

namespace test_support {

std::set<std::string> defined_dynamic_symbols(const std::string& path) {
  std::set<std::string> names;
  TempDir scratch;
  const CProgram::Outcome nm =
      CProgram::run({"/usr/bin/nm", "-D", "--defined-only", path}, scratch.path());
  if (nm.status != 0) return names;
  // "<value> <type> <name>" per line.
  std::istringstream lines(nm.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string value, type, name;
    if (fields >> value >> type >> name) names.insert(name);
  }
  return names;
}

}  // namespace test_support
