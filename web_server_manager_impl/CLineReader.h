// Reads the lines of a regular file one by one, each cut at a limit: a
// longer line keeps its first bytes and the rest of it is dropped, never
// taken as a line of its own. Only a regular file is opened (a link to one
// is followed), and the open never blocks on a FIFO or a device.
#ifndef WEB_SERVER_MANAGER_IMPL_CLINEREADER_H_
#define WEB_SERVER_MANAGER_IMPL_CLINEREADER_H_

#include <cstddef>
#include <cstdio>
#include <string>

class CLineReader {
 public:
  CLineReader(const std::string& path, std::size_t limit);
  ~CLineReader();
  CLineReader(const CLineReader&) = delete;
  CLineReader& operator=(const CLineReader&) = delete;

  bool is_open() const { return file_ != nullptr; }

  // The next line without its line feed; false at the end of the file.
  bool next(std::string& line);
  // The next line that counts: trimmed, not empty, not a comment ("#").
  bool next_counted(std::string& line);

 private:
  std::size_t limit_;
  FILE* file_ = nullptr;
};

#endif  // WEB_SERVER_MANAGER_IMPL_CLINEREADER_H_
