// The multipart/form-data body of a file upload: one part "Filedata" holding
// the file's bytes, assembled in a single buffer of the exact length so
// that memory stays near the file's size.
//
// Not thread-safe; one body per upload.
#ifndef CLOUD_CENTER_CUPLOADBODY_H_
#define CLOUD_CENTER_CUPLOADBODY_H_

#include <cstddef>
#include <memory>
#include <string>

class CUploadBody {
 public:
  // The request's content-type header line, naming the boundary.
  static const char kContentTypeHeader[];

  CUploadBody() = default;
  CUploadBody(const CUploadBody&) = delete;
  CUploadBody& operator=(const CUploadBody&) = delete;

  // Reads the regular file at `path` (a symbolic link to one is followed)
  // into the body; the file name sent is the part of `path` after its last
  // "/". False, with an empty body, when the file cannot be opened, is not
  // a regular file, is longer than `max_size`, cannot be read whole, or the
  // buffer cannot be allocated.
  bool load(const std::string& path, long long max_size);

  const char* data() const { return buffer_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
};

#endif  // CLOUD_CENTER_CUPLOADBODY_H_
