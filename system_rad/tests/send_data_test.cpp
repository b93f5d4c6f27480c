/*
 * Checks the two JSON documents CSendData builds and the callback that gathers a reply. Each
 * document is parsed back with jsoncpp and must equal its styled form exactly. An update document
 * gives ds_sub_name as null when its only series is named after the resource, and otherwise as the
 * series names in name order. A fetch document carries exactly seven members in both cases. The
 * reply callback keeps bytes only up to CSendData::kMaxResponse.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "system_rad/CSendData.h"

namespace {

// On a parse failure the test is marked failed and shows the text; the caller still gets the
// value, so its own checks run.
Json::Value parsed(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

Json::Value strings(const std::vector<std::string>& texts) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts) array.append(text);
  return array;
}

// One update case: the parameters, and the ds_sub_name the document must hold.
struct UpdateCase {
  const char* name;
  update_param_t param;
  Json::Value sub_names;  // null or the expected array
};

TEST(SendDataTest, UpdateDocumentNamesSubSeriesOnlyWhenNoSeriesIsTheResource) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  // Series are given out of name order (output before input, sdb1 before sda1) to show that the
  // names come back sorted.
  const UpdateCase cases[] = {
      {"cpu", {id, "cpu", 1700000000, {}, {{"cpu", {1.5, 43.0, 0.0}}}}, Json::Value()},
      {"mem", {id, "mem", 5, {}, {{"mem", {0.43}}}}, Json::Value()},
      {"netio",
       {id, "netio", 7, {}, {{"output", {2.0}}, {"input", {1.0}}}},
       strings({"input", "output"})},
      {"disk",
       {id, "disk", 9, {}, {{"/dev/sdb1", {10.0, 11.0}}, {"/dev/sda1", {99.5, 99.0}}}},
       strings({"/dev/sda1", "/dev/sdb1"})},
  };
  for (const UpdateCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::string text = CSendData::update_document(row.param);
    Json::Value document = parsed(text);
    EXPECT_EQ(text, document.toStyledString());  // the styled form, several lines
    EXPECT_EQ(document["id"], Json::Value(id));
    EXPECT_EQ(document["ds_name"], Json::Value(row.param.ds_name));
    ASSERT_TRUE(document["time_start"].isInt());
    EXPECT_EQ(document["time_start"].asInt(), row.param.time_start);
    EXPECT_TRUE(document.isMember("ds_sub_name"));
    EXPECT_EQ(document["ds_sub_name"], row.sub_names);
    const Json::Value& value = document["value"];
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(value.size(), row.param.values.size());
    for (const auto& series : row.param.values) {
      SCOPED_TRACE(series.first);
      const Json::Value& numbers = value[series.first];
      ASSERT_EQ(numbers.size(), series.second.size());
      for (Json::ArrayIndex i = 0; i < numbers.size(); ++i) {
        // Every number must be stored as a double, even whole ones such as 43.0 and 0.0.
        EXPECT_TRUE(numbers[i].isDouble());
        EXPECT_EQ(numbers[i].asDouble(), series.second[i]);
      }
    }
  }
}

TEST(SendDataTest, FetchDocumentHasNullSubNamesOnlyWhenThereAreNone) {
  const struct {
    std::vector<std::string> sub_names;
    Json::Value expected;
  } cases[] = {{{}, Json::Value()}, {{"input", "output"}, strings({"input", "output"})}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.sub_names.size());
    fetch_param_t param{"id1", "netio", row.sub_names, "AVERAGE", 100, 200, 60};
    std::string text = CSendData::fetch_document(param);
    Json::Value document = parsed(text);
    EXPECT_EQ(text, document.toStyledString());
    // jsoncpp lists member names sorted. ds_sub_name must be present even when it is null.
    EXPECT_EQ(document.getMemberNames(),
              (std::vector<std::string>{"data_type", "ds_name", "ds_sub_name", "id", "step",
                                        "time_end", "time_start"}));
    EXPECT_EQ(document["ds_sub_name"], row.expected);
    EXPECT_EQ(document["id"], Json::Value("id1"));
    EXPECT_EQ(document["ds_name"], Json::Value("netio"));
    EXPECT_EQ(document["data_type"], Json::Value("AVERAGE"));
    EXPECT_EQ(document["time_start"], Json::Value(100));
    EXPECT_EQ(document["time_end"], Json::Value(200));
    EXPECT_EQ(document["step"], Json::Value(60));
  }
}

// The callback takes a size and a count and returns the bytes it kept. With kMaxResponse − 10
// bytes held, 4 × 10 = 40 offered bytes keep only 10 and return 10, short of 40. Once the reply is
// full, nothing more is kept and 0 is returned.
TEST(SendDataTest, ReplyIsKeptUpToTheBoundAndALongerOneEndsTheTransfer) {
  std::string chunk(CSendData::kMaxResponse - 10, 'a');
  std::string reply;
  EXPECT_EQ(OnWriteData(&chunk[0], 1, chunk.size(), reply), chunk.size());
  EXPECT_EQ(reply, chunk);
  std::string more(40, 'b');
  // A short count tells the transfer library to stop.
  EXPECT_EQ(OnWriteData(&more[0], 4, 10, reply), 10u);
  EXPECT_EQ(reply.size(), CSendData::kMaxResponse);
  EXPECT_EQ(reply.substr(chunk.size()), std::string(10, 'b'));
  EXPECT_EQ(OnWriteData(&more[0], 1, more.size(), reply), 0u);
  EXPECT_EQ(reply.size(), CSendData::kMaxResponse);
}

}  // namespace
