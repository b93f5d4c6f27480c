// Plain-text tables for the console: a header line and one line per row,
// columns left-aligned and two blanks apart, no trailing blanks.
//
// Stateless; safe from several threads on different streams.
#ifndef CONSOLE_CTEXTTABLE_H_
#define CONSOLE_CTEXTTABLE_H_

#include <ostream>
#include <string>
#include <vector>

namespace console {

class CTextTable {
 public:
  // Cells beyond the header's columns are written unaligned after the rest.
  static void print(std::ostream& out, const std::vector<std::string>& head,
                    const std::vector<std::vector<std::string>>& rows);
};

}  // namespace console

#endif  // CONSOLE_CTEXTTABLE_H_
