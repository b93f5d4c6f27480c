// The JSON document a command printed, for the end-to-end tests; a text
// that does not parse fails the calling test.
#ifndef TESTS_E2E_PARSEDJSON_H_
#define TESTS_E2E_PARSEDJSON_H_

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

inline Json::Value parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string error;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &error)) << error;
  return value;
}

#endif  // TESTS_E2E_PARSEDJSON_H_
