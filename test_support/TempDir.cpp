/*
 * Creates a unique directory with mkdtemp under $TMPDIR, or under /tmp when that variable is unset
 * or empty, and optionally changes into it. On destruction it changes back and deletes the tree
 * with nftw. Path helpers join relative names onto the directory, and write creates parent
 * directories first. The free functions read and write whole files in binary mode and fill a file
 * system until a write falls short.
 */
#include "TempDir.h"

#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// Removes each entry and always returns 0, so the walk goes on past entries it could not remove.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

TempDir::TempDir(bool enter) {
  const char* base = ::getenv("TMPDIR");
  // mkdtemp replaces the six trailing X's in place, so pattern becomes the new directory's path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/agent-test-XXXXXX";
  if (::mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (enter) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
    // previous_cwd_ stays empty unless enter is set, and that is how the destructor knows whether
    // to change back.
    previous_cwd_ = cwd;
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
}

// FTW_DEPTH visits children before their directory, so each directory is already empty when remove
// reaches it; FTW_PHYS removes symlinks without following them.
TempDir::~TempDir() {
  // Changing back happens before the removal so the process is not left inside a deleted
  // directory; a failure is only printed.
  if (!previous_cwd_.empty() && ::chdir(previous_cwd_.c_str()) != 0) {
    std::perror("TempDir: chdir back");
  }
  ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

void TempDir::make_dirs(const std::string& relative) const {
  std::string full = path_;
  std::stringstream parts(relative);
  std::string part;
  // Empty parts from leading or doubled slashes are skipped, and mkdir errors such as EEXIST are
  // ignored, so "a//b" makes a, then a/b.
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    full += "/" + part;
    ::mkdir(full.c_str(), 0755);
  }
}

void TempDir::write(const std::string& relative, const std::string& content) const {
  std::string::size_type slash = relative.rfind('/');
  // Only a name with a slash needs directories ("x/y/z.txt" makes x/y first); write errors are not
  // reported.
  if (slash != std::string::npos) make_dirs(relative.substr(0, slash));
  std::ofstream out(file(relative), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDir::read(const std::string& relative) const { return read_file(file(relative)); }

bool TempDir::exists(const std::string& relative) const {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(file(relative).c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  // Success is judged after flush, so a buffered write that fails shows up as false here.
  return static_cast<bool>(file.flush());
}

bool fill_file_system(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const std::string block(4096, 'f');
  // Writes 4096-byte blocks until one comes up short (a full file system or another write error);
  // true whenever the file could be opened.
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
  }
  std::fclose(file);
  return true;
}

}  // namespace test_support
