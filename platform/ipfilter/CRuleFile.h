// The rule file of the persistent entries. Two forms, both read here:
//
//  - version 2, written by this library: a first line
//    "# ip-blacklist-rules v2" that names the format, two more comment
//    lines, then one range per line, "a.b.c.d-e.f.g.h" (a single address
//    "a.b.c.d" is read too), then journal lines. The file is written whole
//    through a temporary file and a rename; changes made since are appended
//    as "+ a.b.c.d-e.f.g.h ;" (added) or "- a.b.c.d-e.f.g.h ;" (removed),
//    applied in order when the file is read. The closing ";" tells a
//    complete journal line from one a crash cut short; a cut line is
//    skipped like any malformed one, and everything before it stands.
//  - version 1, written by earlier builds: ranges only, no version line.
//
// A file whose first line names a later version is unreadable to this
// reader (its owner never replaces it). Empty lines and lines starting with
// '#' are skipped. Reading is bounded: lines of at most kMaxLineBytes, at
// most kMaxFileBytes read and kMaxEntries ranges kept, so a huge or hostile
// file cannot exhaust memory. Stateless; safe from any thread, but two
// writers of one path must be serialized by their caller.
#ifndef PLATFORM_IPFILTER_CRULEFILE_H_
#define PLATFORM_IPFILTER_CRULEFILE_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/ipfilter/CIpRange.h"
#include "platform/ipfilter/FileStamp.h"
#include "platform/ipfilter/IpScope.h"

namespace ipfilter {

class CRuleFile {
 public:
  static const std::size_t kMaxLineBytes = 64;
  static const std::size_t kMaxFileBytes = 128u * 1024 * 1024;
  // Appends stop (and the owner rewrites the file whole) beyond this size,
  // so a file of kMaxEntries ranges plus its journal always reads back whole.
  static const std::size_t kMaxJournaledBytes = kMaxFileBytes / 2;
  // Also the most entries the rule set holds, so every file it writes can be
  // read back whole.
  static const std::size_t kMaxEntries = 2000000;
  // How many malformed line numbers a load keeps for its log lines.
  static const std::size_t kMaxReportedLines = 10;
  // The format version this library writes and the latest it reads.
  static const unsigned long kFormatVersion = 2;

  struct Contents {
    std::vector<rpc::IpScope> ranges;      // the ranges left, ascending, time_out 0
    std::vector<unsigned long> bad_lines;  // first kMaxReportedLines malformed lines
    unsigned long bad_count = 0;           // all malformed lines
    bool truncated = false;                // stopped at a size or entry bound
    bool missing = false;                  // no file (an empty list)
    bool unreadable = false;               // the file exists but could not be read
    std::string error;                     // why it could not be read

    // Whether the file held lines that are not in `ranges`: a rewrite would
    // lose them.
    bool lines_dropped() const { return bad_count > 0 || truncated; }
  };

  CRuleFile() = delete;

  static Contents parse(std::istream& in);
  // Reads a regular file only (a link to one is followed): anything else in
  // its place, a FIFO say, is unreadable rather than waited on.
  static Contents load(const std::string& path);
  // Writes the ranges atomically (see CAtomicFile). False on any failure,
  // with the reason in `error` when given; the old file is then unchanged.
  static bool save(const std::string& path, const std::vector<rpc::IpScope>& ranges,
                   std::string* error = nullptr);

  // Appends `changes` as journal lines and syncs the file, which must still
  // be the one `expected` describes: a link or any other file now at `path`
  // is never written through. False on any failure; what was written of the
  // lines is then cut off again where possible, and the caller must write
  // the file whole before appending again.
  // On success `written`, when given, receives the stamp of the file as
  // the append left it.
  static bool append(const std::string& path, const std::vector<RangeChange>& changes,
                     const FileStamp& expected, FileStamp* written = nullptr);

  // Keeps the file at `path` as it is under a new name beside it,
  // "<path>.malformed-YYYYMMDD-hhmmss" (a hard link, or a copy where links
  // are not possible), so that a rewrite cannot lose what it holds. The name
  // kept goes to `kept`; true also when there is no file to keep (`kept`
  // empty).
  static bool keep_copy(const std::string& path, std::string& kept, std::string& error);

  // Writes the problems of a load (unreadable file, malformed lines, bounds)
  // to the run log, one line each.
  static void report(const void* self, const std::string& path, const Contents& contents);
};

}  // namespace ipfilter

#endif  // PLATFORM_IPFILTER_CRULEFILE_H_
