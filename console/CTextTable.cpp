/*
 * Sizes each header column to its widest cell, then prints the header and the rows with each cell
 * padded to that width plus two blanks.
 */
#include "console/CTextTable.h"

namespace console {

void CTextTable::print(std::ostream& out, const std::vector<std::string>& head,
                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(head.size());
  for (std::size_t c = 0; c < head.size(); ++c) width[c] = head[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c)
      if (row[c].size() > width[c]) width[c] = row[c].size();
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size())
        text += std::string(c < width.size() ? width[c] - cells[c].size() + 2 : 2, ' ');
    }
    // Trims trailing blanks; a blank or empty line ends up empty because npos + 1 wraps to 0.
    text.erase(text.find_last_not_of(' ') + 1);
    out << text << "\n";
  };
  line(head);
  for (const auto& row : rows) line(row);
}

}  // namespace console
