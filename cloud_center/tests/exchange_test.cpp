// The request documents and the four form bodies, byte for byte.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "cloud_center/CRequestDocument.h"
#include "cloud_center/request_body.h"

namespace {

TEST(RequestDocument, MembersInByteOrderLastValueKept) {
  CRequestDocument document;
  document.set("b", "2");
  document.set("a", "first");
  document.set_int("groupId", -1);
  document.set("B", "upper");
  document.set("_", "low line");
  document.set("aa", "");
  document.set("a", "last");
  EXPECT_EQ(
      "{\"B\":\"upper\",\"_\":\"low line\",\"a\":\"last\",\"aa\":\"\",\"b\":\"2\","
      "\"groupId\":-1}\n",
      document.utf8_text());
  EXPECT_EQ("{}\n", CRequestDocument().utf8_text());
}

// The center's parser was written against the usual compact writer; an
// ASCII document must come out exactly as that writer writes it, every
// control character and escape included.
TEST(RequestDocument, AsciiDocumentAsTheCompactWriterWritesIt) {
  std::string every_ascii;
  for (int c = 1; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const struct {
    const char* name;
    std::string value;
  } members[] = {
      {"all", every_ascii},
      {"quote\"name\\", "tab\there"},
      {"token", "0f3c9a"},
      {"\x01", "\x1f\x7f"},
  };
  CRequestDocument document;
  Json::Value expected(Json::objectValue);
  for (const auto& member : members) {
    document.set(member.name, member.value);
    expected[member.name] = member.value;
  }
  document.set_int("groupId", -1);
  expected["groupId"] = -1;
  // The writer the comparison is made with is deprecated, not wrong.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::FastWriter writer;
#pragma GCC diagnostic pop
  EXPECT_EQ(writer.write(expected), document.utf8_text());
}

TEST(RequestDocument, EachGbkMemberConvertedOnItsOwnAndWrittenRaw) {
  CRequestDocument document;
  document.set("pcname", "\xCA\xFD-\x81\x5C");  // U+6570, "-", U+4E57
  document.set("broken",
               "a\xFF"
               "b");  // 0xFF starts no GBK character
  document.set("ip", "10.0.0.1");
  EXPECT_EQ(
      "{\"broken\":\"a\xEF\xBF\xBD"
      "b\",\"ip\":\"10.0.0.1\","
      "\"pcname\":\"\xE6\x95\xB0-\xE4\xB9\x97\"}\n",
      document.utf8_text());
}

TEST(RequestBody, EachEncodingByteForByte) {
  CRequestDocument document;
  document.set("k", "id?SJ~7");  // its Base64 holds "/", "+" and "=" padding
  const struct {
    const char* what;
    std::string body;
    const char* expected;
  } rows[] = {
      {"encoded JSON", encoded_json_body(document), "message=eyJrIjoiaWQ%2FU0p%2BNyJ9Cg%3D%3D"},
      {"plain JSON", plain_json_body(document), "message=%7B%22k%22%3A%22id%3FSJ~7%22%7D%0A"},
      {"credentials", credentials_body("kopla user", "p&ss=1"),
       "username=kopla+user&password=p%26ss%3D1"},
      {"entity envelope", entity_envelope_body("0123abcd", "{\"a\":1}"),
       "message=eyJuZXdNYWNoaW5lSWQiOiIwMTIzYWJjZCIsImVudGl0eSI6eyJhIjoxfX0%3D"},
      {"entity that is not JSON", entity_envelope_body("m", "not json"),
       "message=eyJuZXdNYWNoaW5lSWQiOiJtIiwiZW50aXR5Ijpub3QganNvbn0%3D"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.expected, row.body) << row.what;
}

}  // namespace
