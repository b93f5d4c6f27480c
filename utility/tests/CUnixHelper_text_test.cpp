/*
 * Table tests for CUnixHelper's in-place text helpers. trim_space must return its own argument and
 * strip blanks at both ends. parse must split a writable buffer into at most kMaxWords words,
 * following the delimiter and quoting rules given row by row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/CUnixHelper.h"

namespace {

using utility::CUnixHelper;

TEST(TrimSpaceTest, TrimsBothEndsInPlace) {
  struct Row {
    const char* input;
    const char* expected;
  };
  // Bytes such as 0xA1 are not blanks, even where char is signed.
  const Row rows[] = {
      {"  a b \t\n", "a b"}, {"abc", "abc"},     {"", ""},
      {" \t\n\v\f\r", ""},   {"\r\nx\r\n", "x"}, {"\xA1\xA1 ", "\xA1\xA1"},
  };
  for (const Row& row : rows) {
    std::string buffer = row.input;
    // trim_space works in place and returns the same pointer, so the result is read back from the
    // buffer.
    char* text = &buffer[0];
    EXPECT_EQ(text, CUnixHelper::trim_space(text));
    EXPECT_STREQ(row.expected, text) << "[" << row.input << "]";
  }
  EXPECT_EQ(nullptr, CUnixHelper::trim_space(nullptr));
}

struct ParseRow {
  const char* text;
  const char* delims;
  std::vector<std::string> words;
};

// With a blank as delimiter, quotes matter: an empty quote pair gives an empty word, double quotes
// are removed with inner newlines turned into blanks, and single quotes around a word stay.
const ParseRow kParseRows[] = {
    {"  a b   c ", " ", {"a", "b", "c"}},
    {"/usr/bin:/bin:", ":", {"/usr/bin", "/bin", ""}},
    {"a,b;c", ",;", {"a", "b", "c"}},
    {"a :: b", ":", {"a ", "", "b"}},  // only the start of a later word is trimmed
    {" single ", ":", {"single"}},
    {"x '' y", " ", {"x", "", "y"}},
    {"x \"\"abc y", " ", {"x", "", "y"}},
    {"x ''", " ", {"x", ""}},
    {"echo \"a\nb\" c", " ", {"echo", "a b", "c"}},
    {"'abc' d", " ", {"'abc'", "d"}},
    {"a=b", "", {"a=b"}},
    // A lone delimiter absent from the trimmed text: one word, not cleaned.
    {"x\ny", ":", {"x\ny"}},
    {" 'a\nb' ", " ", {"'a\nb'"}},
    {"\n\"a\"\n'b'\n", ":", {"\"a\"\n'b'"}},
    // Several delimiters, or none, always clean.
    {"x\ny", ":;", {"x y"}},
    {"x\ny", "", {"x y"}},
};

TEST(ParseTest, SplitsIntoWords) {
  for (const ParseRow& row : kParseRows) {
    SCOPED_TRACE(row.text);
    std::string buffer = row.text;
    char* words[CUnixHelper::kMaxWords];
    int count = -1;
    ASSERT_TRUE(CUnixHelper::parse(&buffer[0], row.delims, words, count));
    ASSERT_EQ(static_cast<int>(row.words.size()), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(row.words[i], words[i]) << "word " << i;
  }
}

TEST(ParseTest, RefusesWhatDoesNotFit) {
  char* words[CUnixHelper::kMaxWords];
  int count = 0;
  std::string full;
  // kMaxWords words exactly fill the array; the buffer with one more word must be refused.
  for (int i = 0; i < CUnixHelper::kMaxWords; ++i) full += " w";
  std::string buffer = full;
  EXPECT_TRUE(CUnixHelper::parse(&buffer[0], " ", words, count));
  EXPECT_EQ(CUnixHelper::kMaxWords, count);

  buffer = full + " w";
  EXPECT_FALSE(CUnixHelper::parse(&buffer[0], " ", words, count));
  EXPECT_FALSE(CUnixHelper::parse(nullptr, " ", words, count));
  buffer = "a b";
  EXPECT_FALSE(CUnixHelper::parse(&buffer[0], nullptr, words, count));
}

}  // namespace
