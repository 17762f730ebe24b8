// The child host's transport over a pipe: the line pump's framing and drops, and the writer's
// whole lines toward a reader that may vanish.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform-stdio/line_writer.h"
#include "vorara-max/host/host_link.h"
#include "vorara-max/host/starters.h"

namespace {

using vorara_max::Json;
using vorara_max::ReceiveStatus;

// Feeds `input` to the pump over a pipe and gives every value it delivered, in order, up to
// the disconnection the pump's end causes.
std::vector<Json> pump(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  auto [tx, rx] = vorara_max::make_channel<Json>();
  std::thread reader(vorara_max::host_line_pump, fds[0], std::move(tx));
  EXPECT_TRUE(platform_stdio::write_all(fds[1], input));
  ::close(fds[1]);
  std::vector<Json> got;
  Json v;
  while (rx.receive(v) == ReceiveStatus::Message) got.push_back(std::move(v));
  reader.join();
  ::close(fds[0]);
  return got;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(LinePump, FramingAndDroppedLines) {
  const std::string long_text(20000 - 11, 'x');  // a 20,000-byte line with its JSON quoting
  const std::string input =
      "{\"a\":1}\r\n"                  // CRLF reads like LF
      "{\"a\":2}\n"
      "{\"a\":3} word\n"              // a trailing word: dropped
      "\n   \n\r\n"                    // blank lines: dropped
      "{\"a\":\n"                     // broken JSON: dropped
      "\xff\xfe\n"                     // not UTF-8: dropped, reading goes on
      "  [\"spaced\"]  \n"            // white space around the value is fine
      "{\"long\":\"" + long_text + "\"}\n" +
      nested(127) + "\n" +            // 127 levels: kept
      nested(128) + "\n" +            // 128: dropped
      "\"last\"";                      // no final newline: still delivered
  auto got = pump(input);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], Json::parse(R"({"a":1})"));
  EXPECT_EQ(got[1], Json::parse(R"({"a":2})"));
  EXPECT_EQ(got[2], Json::parse(R"(["spaced"])"));
  EXPECT_EQ(vorara_max::compact_json(got[3]).size(), 20000u);
  EXPECT_EQ(got[3]["long"], long_text);
  EXPECT_EQ(vorara_max::compact_json(got[4]), nested(127));
  EXPECT_EQ(got[5], "last");
}

TEST(LinePump, LinesPastTheLimitsAreDroppedWhole) {
  // One byte over the length limit ("\n" included), then a line of too many values: both are
  // dropped without being kept and the lines after them are read.
  const std::string too_long = "\"" + std::string(vorara_max::kHostLinkMaxLineBytes - 2, 'x') + "\"\n";
  std::string too_many = "[0";
  for (size_t i = 0; i < vorara_max::kHostJsonMaxValues; ++i) too_many += ",0";
  too_many += "]\n";
  auto got = pump("1\n" + too_long + "2\n" + too_many + "3");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(got[2], 3);
}

TEST(LinePump, NumbersKeepTheirKinds) {
  auto got = pump("[1,-1,1.0,18446744073709551615,18446744073709551616]\n");
  ASSERT_EQ(got.size(), 1u);
  const Json& a = got[0];
  EXPECT_TRUE(a[0].is_number_unsigned());
  EXPECT_TRUE(a[1].is_number_integer() && !a[1].is_number_unsigned());
  EXPECT_TRUE(a[2].is_number_float());
  EXPECT_TRUE(a[3].is_number_unsigned());
  EXPECT_TRUE(a[4].is_number_float());
}

TEST(LinePump, EndsWithTheInputAndWhenTheSessionIsGone) {
  EXPECT_TRUE(pump("").empty());
  {
    // A descriptor that is not open reads as the end of input.
    auto [tx, rx] = vorara_max::make_channel<Json>();
    vorara_max::host_line_pump(-1, std::move(tx));
    Json v;
    EXPECT_EQ(rx.receive(v), ReceiveStatus::Disconnected);
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto [tx, rx] = vorara_max::make_channel<Json>();
  rx.close();
  std::thread reader(vorara_max::host_line_pump, fds[0], std::move(tx));
  ASSERT_TRUE(platform_stdio::write_all(fds[1], "1\n"));
  reader.join();  // returns without waiting for the end of input
  ::close(fds[1]);
  ::close(fds[0]);
}

TEST(WriterSink, WholeCompactLinesAndNoDeathOnAClosedReader) {
  platform_stdio::ignore_broken_pipe_signal();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto [tx, rx] = vorara_max::make_channel<Json>();
  vorara_max::HostLink link(vorara_max::HostWriterSink{fds[1]}, std::move(rx));
  vorara_max::send_host_message(link, Json::parse(R"({"kind":"output","text":"中 文","n":1.5})"));
  char buf[256];
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "{\"kind\":\"output\",\"text\":\"中 文\",\"n\":1.5}\n");
  ::close(fds[0]);
  // The reader is gone: the write fails with EPIPE and the process lives on.
  vorara_max::send_host_message(link, Json::parse(R"({"kind":"exit"})"));
  EXPECT_FALSE(link.closed);
  ::close(fds[1]);
}

}  // namespace
