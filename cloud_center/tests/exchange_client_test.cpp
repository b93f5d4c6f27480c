// The HTTPS client against the scripted test center: what is sent, how the
// reply is read, and every way a request can fail.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud_center/CCenterClient.h"
#include "cloud_center/endpoints.h"
#include "test_support/CTestCenter.h"
#include "test_support/TempDir.h"

namespace {

using test_support::CTestCenter;
using Answer = CTestCenter::Answer;

// The token-validation path that post_answered scripts. PostSendsTheFormBodyUnchanged checks that
// endpoint::kValidateToken reaches it.
const char kPath[] = "/server/validate_token";
// Upload answers are scripted on this path, apart from kPath.
const char kUploadPath[] = "/server/swfupload";
// "数据" in UTF-8 and in GBK.
const char kDataUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE";
// The client is expected to hand reply texts back in this GBK form; the expected messages are
// compared against it.
const char kDataGbk[] = "\xCA\xFD\xBE\xDD";

// Makes `path` a (sparse) file of `size` zero bytes; 0 on success.
int truncate_to(const std::string& path, long long size) {
  // O_TRUNC empties a file left by an earlier test, so after ftruncate the whole file reads as
  // zeros.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  int result = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  return result;
}

// One test center and one scratch directory serve every test in the suite. Tests therefore count
// the center's requests relative to a count taken before they send, never from zero.
class CenterClientTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. curl's global init must come before any CCenterClient is
  // used, and the center is given the scratch directory's path.
  static void SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_ALL);
    dir_ = new test_support::TempDir();
    center_ = new CTestCenter(dir_->path());
    ASSERT_TRUE(center_->start()) << center_->error();
  }
  // Deleted in the reverse order of creation: the center stops before the directory it was given
  // is removed, and curl's global state is released last.
  static void TearDownTestSuite() {
    delete center_;
    delete dir_;
    curl_global_cleanup();
  }

  // Scripts `path` to answer `answer` once and sends one request there.
  static CCenterReply post_answered(const Answer& answer, const std::string& ca_file = "") {
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed script still lets the request be sent.
    EXPECT_TRUE(center_->script(kPath, {answer}));
    // Makes a new client for each call. `ca_file` is empty by default, so the certificate is not
    // checked.
    return CCenterClient(center_->address(), ca_file).post(endpoint::kValidateToken, "a=b");
  }

  // Set in SetUpTestSuite so that the center starts once per suite, not once per test;
  // TearDownTestSuite deletes them.
  static test_support::TempDir* dir_;
  static CTestCenter* center_;
};

test_support::TempDir* CenterClientTest::dir_ = nullptr;
CTestCenter* CenterClientTest::center_ = nullptr;

TEST_F(CenterClientTest, PostSendsTheFormBodyUnchanged) {
  // Counted before sending, because earlier tests have already left requests in the shared
  // center's log.
  std::size_t before = center_->requests().size();
  CCenterReply reply = post_answered(Answer::with_body("{\"errorcode\":\"0\"}"));
  EXPECT_EQ(CCenterReply::kAnswered, reply.outcome) << reply.transport_reason;

  std::vector<CTestCenter::Request> requests = center_->requests();
  // Exactly one new request: the client made no extra request before or after this one.
  ASSERT_EQ(before + 1, requests.size());
  const CTestCenter::Request& request = requests.back();
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ(kPath, request.path);
  // at() throws when the header is missing, which gtest reports as a failure of this test.
  EXPECT_EQ("application/x-www-form-urlencoded", request.headers.at("Content-Type"));
  // The client adds no encoding of its own to the body the caller built.
  EXPECT_EQ("a=b", request.body);
}

// Each row scripts one body and checks every reply member. A reply refused as kNotJson leaves all
// the members at their empty or zero values.
TEST_F(CenterClientTest, ReplyMembersReadOrTheReplyRefused) {
  const std::string gbk_meg = kDataGbk;
  // Post replies accept errorcode only as a JSON string, read for its digits: "x1" gives 0 but
  // still counts as present. Upload replies accept it only as a number. A null member counts as
  // absent.
  const struct {
    const char* what;
    bool upload;
    std::string body;
    CCenterReply::Outcome outcome;
    long errorcode;
    bool has_errorcode;
    std::string errormeg, token, ip;
  } rows[] = {
      {"code as text", false,
       std::string("{\"errorcode\":\"304\",\"errormeg\":\"") + kDataUtf8 + "\"}",
       CCenterReply::kAnswered, 304, true, gbk_meg, "", ""},
      {"log-in data", false,
       "{\"errorcode\":\"24\",\"data\":{\"accessToken\":\"t0k\",\"ip\":\"192.0.2.7\"}}",
       CCenterReply::kAnswered, 24, true, "", "t0k", "192.0.2.7"},
      {"no code reads 0", false, "{\"errormeg\":\"ok\"}", CCenterReply::kAnswered, 0, false, "ok",
       "", ""},
      {"code without digits reads 0", false, "{\"errorcode\":\"x1\"}", CCenterReply::kAnswered, 0,
       true, "", "", ""},
      {"null members count as absent", false, "{\"errorcode\":null,\"data\":null}",
       CCenterReply::kAnswered, 0, false, "", "", ""},
      {"code as number", false, "{\"errorcode\":0}", CCenterReply::kNotJson, 0, false, "", "", ""},
      {"message not text", false, "{\"errorcode\":\"1\",\"errormeg\":[]}", CCenterReply::kNotJson,
       0, false, "", "", ""},
      {"data not an object", false, "{\"errorcode\":\"0\",\"data\":\"t\"}", CCenterReply::kNotJson,
       0, false, "", "", ""},
      {"token not text", false, "{\"data\":{\"accessToken\":7}}", CCenterReply::kNotJson, 0, false,
       "", "", ""},
      {"ip not text", false, "{\"data\":{\"ip\":{}}}", CCenterReply::kNotJson, 0, false, "", "",
       ""},
      {"top level not an object", false, "[\"errorcode\"]", CCenterReply::kNotJson, 0, false, "",
       "", ""},
      {"trailing text", false, "{\"errorcode\":\"0\"} and more", CCenterReply::kNotJson, 0, false,
       "", "", ""},
      {"HTML", false, "<html><body>502 Bad Gateway</body></html>", CCenterReply::kNotJson, 0, false,
       "", "", ""},
      {"empty", false, "", CCenterReply::kNotJson, 0, false, "", "", ""},
      {"upload code as number", true, "{\"errorcode\":3,\"errormeg\":\"full\"}",
       CCenterReply::kAnswered, 3, true, "full", "", ""},
      {"upload without code", true, "{}", CCenterReply::kAnswered, 0, false, "", "", ""},
      {"upload code as text", true, "{\"errorcode\":\"0\"}", CCenterReply::kNotJson, 0, false, "",
       "", ""},
  };
  // One small file serves every upload row; its content does not affect the reply checks.
  dir_->write("small.txt", "x");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row uses its own client.
    CCenterClient client(center_->address(), "");
    CCenterReply reply;
    if (row.upload) {
      // Scripted again for each row, because each scripted answer serves one request.
      ASSERT_TRUE(center_->script(kUploadPath, {Answer::with_body(row.body)}));
      reply = client.upload_file(dir_->file("small.txt"));
    } else {
      reply = post_answered(Answer::with_body(row.body));
    }
    EXPECT_EQ(row.outcome, reply.outcome) << reply.transport_reason;
    EXPECT_EQ(row.errorcode, reply.errorcode);
    EXPECT_EQ(row.has_errorcode, reply.has_errorcode);
    EXPECT_EQ(row.errormeg, reply.errormeg);
    EXPECT_EQ(row.token, reply.access_token);
    EXPECT_EQ(row.ip, reply.ip);
  }
  // The whole reply comes back in GBK also when it is not JSON.
  CCenterReply html = post_answered(Answer::with_body(std::string("<p>") + kDataUtf8));
  // A refused reply still keeps its text, converted to GBK like the members: "<p>" plus two
  // three-byte characters becomes "<p>" plus four GBK bytes.
  EXPECT_EQ(CCenterReply::kNotJson, html.outcome);
  EXPECT_EQ(std::string("<p>") + kDataGbk, html.text);
}

// A character cut between two pieces of the transfer arrives whole.
TEST_F(CenterClientTest, ReplyInSeveralPiecesIsReadAsAWhole) {
  std::string body = std::string("{\"errorcode\":\"0\",\"errormeg\":\"") + kDataUtf8 + "\"}";
  Answer answer = Answer::with_body(body);
  // The body's 29-byte head {"errorcode":"0","errormeg":" puts the first character at byte 29, so
  // this cut falls at 30.
  std::size_t inside_first_character = body.find(kDataUtf8) + 1;
  // With cuts at 5, 30 and 34, the last cut falls after two bytes of the second character, so both
  // characters are split across pieces.
  answer.split_at = {5, inside_first_character, inside_first_character + 4};
  CCenterReply reply = post_answered(answer);
  ASSERT_EQ(CCenterReply::kAnswered, reply.outcome) << reply.transport_reason;
  // The four GBK bytes show that both split characters were converted whole.
  EXPECT_EQ(kDataGbk, reply.errormeg);
  EXPECT_EQ("{\"errorcode\":\"0\",\"errormeg\":\"" + std::string(kDataGbk) + "\"}", reply.text);
}

// U+4E57 is 0x81 0x5C in GBK: converted before parsing, its second byte
// would escape the closing quote.
TEST_F(CenterClientTest, GbkSecondByteLikeABackslashIsNoEscape) {
  CCenterReply reply = post_answered(
      Answer::with_body("{\"errormeg\":\"\xE4\xB9\x97\",\"errorcode\":\"7\",\"data\":{}}"));
  ASSERT_EQ(CCenterReply::kAnswered, reply.outcome) << reply.transport_reason;
  // Reading 7 shows that the members after the message were parsed. Parsing therefore ran on the
  // UTF-8 text, and the message was converted afterwards.
  EXPECT_EQ(7, reply.errorcode);
  EXPECT_EQ("\x81\x5C", reply.errormeg);
}

TEST_F(CenterClientTest, TransferFailures) {
  Answer garbage;
  garbage.garbage = 10 * 1000 * 1000;  // far above the reply bound
  Answer closed;
  closed.close = true;
  Answer late = Answer::with_body("{}");
  // kTransferTimeout is in seconds. The answer comes 1.5 seconds after the client gives up, so it
  // is late by a clear margin.
  late.delay_ms = static_cast<int>(CCenterClient::kTransferTimeout * 1000 + 1500);
  const struct {
    const char* what;
    Answer answer;
    int error;
  } rows[] = {
      {"10 MB of garbage", garbage, CURLE_WRITE_ERROR},
      {"closed without answer", closed, CURLE_GOT_NOTHING},
      {"answer after the time-out", late, CURLE_OPERATION_TIMEDOUT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CCenterReply reply = post_answered(row.answer);
    EXPECT_EQ(CCenterReply::kTransportFailure, reply.outcome);
    EXPECT_EQ(row.error, reply.transport_error) << reply.transport_reason;
    // No partial reply is kept, so even the first bytes of the garbage row are dropped.
    EXPECT_TRUE(reply.text.empty());
  }
}

// With no CA, the test center's certificate is accepted unchecked. With a CA, only a certificate
// signed by that CA passes. A missing CA file makes the transfer fail; the client does not fall
// back to no check.
TEST_F(CenterClientTest, CertificateCheckedOnlyWhenACaIsGiven) {
  const struct {
    const char* what;
    std::string ca_file;
    CCenterReply::Outcome outcome;
  } rows[] = {
      {"no CA: not checked", "", CCenterReply::kAnswered},
      {"the CA that signed it", center_->ca_file(), CCenterReply::kAnswered},
      {"another CA", center_->other_ca_file(), CCenterReply::kTransportFailure},
      {"a CA file that is missing", dir_->file("none.pem"), CCenterReply::kTransportFailure},
  };
  for (const auto& row : rows) {
    CCenterReply reply = post_answered(Answer::with_body("{\"errorcode\":\"0\"}"), row.ca_file);
    EXPECT_EQ(row.outcome, reply.outcome) << row.what << ": " << reply.transport_reason;
  }
}

TEST_F(CenterClientTest, UploadSendsTheMultipartBodyByteForByte) {
  // The explicit length keeps the embedded NUL and the bytes after it. The leading "--x" line
  // looks like a delimiter, so the file must be sent byte for byte.
  const std::string content("--x\r\n\0\xFF tail\r\n", 15);
  // The file sits in nested directories, but only its base name "scan.bin" appears in the
  // Content-Disposition filename.
  dir_->write("reports/2024/scan.bin", content);
  ASSERT_TRUE(center_->script(kUploadPath, {Answer::with_body("{\"errorcode\":0}")}));
  std::size_t before = center_->requests().size();

  CCenterReply reply =
      CCenterClient(center_->address(), "").upload_file(dir_->file("reports/2024/scan.bin"));
  EXPECT_EQ(CCenterReply::kAnswered, reply.outcome) << reply.transport_reason;
  EXPECT_TRUE(reply.has_errorcode);

  std::vector<CTestCenter::Request> requests = center_->requests();
  ASSERT_EQ(before + 1, requests.size());
  const CTestCenter::Request& request = requests.back();
  EXPECT_EQ(kUploadPath, request.path);
  // The header's boundary has two dashes fewer than the delimiter lines in the body, because each
  // delimiter is "--" plus the boundary.
  EXPECT_EQ("multipart/form-data; boundary=----------koplatech",
            request.headers.at("Content-Type"));
  // The content is followed by CRLF and the closing delimiter, which ends in "--" with no final
  // CRLF.
  EXPECT_EQ(
      "------------koplatech\r\n"
      "Content-Disposition: form-data; name=\"Filedata\"; filename=\"scan.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
          content + "\r\n------------koplatech--",
      request.body);
}

TEST_F(CenterClientTest, UploadOfTheLargestFileIsSentWhole) {
  std::string path = dir_->file("largest");
  // A file of exactly the limit is accepted. NothingSentForAnUnusableFileOrCenter checks that one
  // byte more is refused.
  ASSERT_EQ(0, truncate_to(path, CCenterClient::kMaxUploadSize));
  ASSERT_TRUE(center_->script(kUploadPath, {Answer::with_body("{\"errorcode\":0}")}));
  std::size_t before = center_->requests().size();

  CCenterReply reply = CCenterClient(center_->address(), "").upload_file(path);
  EXPECT_EQ(CCenterReply::kAnswered, reply.outcome) << reply.transport_reason;
  std::vector<CTestCenter::Request> requests = center_->requests();
  ASSERT_EQ(before + 1, requests.size());
  // The content starts after the first blank line of the part. Its length is the body size minus
  // that head and the closing delimiter.
  std::string::size_type head = requests.back().body.find("\r\n\r\n") + 4;
  std::string tail = "\r\n------------koplatech--";
  EXPECT_EQ(head + CCenterClient::kMaxUploadSize + tail.size(), requests.back().body.size());
}

// Refusals made before any connection: the center sees nothing.
TEST_F(CenterClientTest, NothingSentForAnUnusableFileOrCenter) {
  std::string oversized = dir_->file("oversized");
  // kMaxUploadSize + 1 is the smallest size that is refused.
  ASSERT_EQ(0, truncate_to(oversized, CCenterClient::kMaxUploadSize + 1));
  dir_->make_dirs("a_directory");
  std::string fifo = dir_->file("a_fifo");
  // No writer ever opens this FIFO. The client is expected to refuse it as not a regular file,
  // without reading it.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  dir_->write("small.txt", "x");
  // Both paths are scripted. A refusal that the client missed then shows up as a counted, answered
  // request rather than a failure for lack of a script.
  ASSERT_TRUE(center_->script(kUploadPath, {Answer::with_body("{\"errorcode\":0}")}));
  ASSERT_TRUE(center_->script(kPath, {Answer::with_body("{\"errorcode\":\"0\"}")}));

  CCenterClient client(center_->address(), "");
  const struct {
    const char* what;
    std::function<CCenterReply()> send;
  } rows[] = {
      {"one byte above the limit", [&] { return client.upload_file(oversized); }},
      {"a directory", [&] { return client.upload_file(dir_->file("a_directory")); }},
      {"a FIFO", [&] { return client.upload_file(fifo); }},
      {"a missing file", [&] { return client.upload_file(dir_->file("missing")); }},
      {"no center address, post",
       [] { return CCenterClient("", "").post(endpoint::kValidateToken, "a=b"); }},
      {"no center address, upload",
       [&] { return CCenterClient("", "").upload_file(dir_->file("small.txt")); }},
  };
  std::size_t before = center_->requests().size();
  for (const auto& row : rows) {
    EXPECT_EQ(CCenterReply::kNotSent, row.send().outcome) << row.what;
  }
  // Only the total is checked here; the kNotSent check in each row names the row that sent
  // something.
  EXPECT_EQ(before, center_->requests().size());
}

}  // namespace
