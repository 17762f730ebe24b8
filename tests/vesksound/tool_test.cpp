// tolva-game synth and mixer: the clips they write and the snapshots they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Runs the tolva-game program with command-line arguments and checks its exit code, its printed
// text and the sound files it writes. The synth tests read those files back as raw bytes, so they
// depend on the 44-byte WAV header and on 48000 samples per second. The mixer tests pass a JSON
// list of steps, from a fixture or a temporary file, and compare the lines that steps print and
// the snapshot that follows. Refused input has to end with exit code 2.
const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/sound/";

tolva_test::ProgramResult game(std::vector<std::string> args) {
  return tolva_test::run_program("tolva-game", args);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is handed on.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(TolvaGameSynth, AlarmWavIs800Hz) {
  const std::string wav = testing::TempDir() + "alarm.wav";
  auto r = game({"synth", "alarm", "--wav", wav});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "samples=12000 rate=48000 channels=1\n");
  const std::string bytes = read_file(wav);
  ASSERT_EQ(bytes.size(), 44u + 2 * 12000);
  std::vector<int16_t> s(12000);
  std::memcpy(s.data(), bytes.data() + 44, 2 * 12000);
  // Sign changes over the part where the envelope is open: two per period.
  int crossings = 0;
  // The 10000 samples cover 0.2083 s, so 800 Hz gives about 333 crossings, and 333 / 2 / 0.2083 is
  // about 799. The tolerance of 16 Hz allows for some six crossings either way.
  for (std::size_t i = 1000; i < 11000; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  const double hz = crossings / 2.0 / (10000.0 / 48000);
  EXPECT_NEAR(hz, 800, 16);
  int16_t peak = 0;
  for (int16_t v : s) peak = std::max<int16_t>(peak, v);
  EXPECT_EQ(peak, 9830);  // 0.3 × 32767, truncated
}

TEST(TolvaGameSynth, NoiseIsRepeatableAndParamsAreChecked) {
  const std::string a = testing::TempDir() + "e1.f32", b = testing::TempDir() + "e2.f32";
  ASSERT_EQ(game({"synth", "explosion", "--f32", a}).exit_code, 0);
  ASSERT_EQ(game({"synth", "explosion", "--f32", b}).exit_code, 0);
  // 0.45 s at 48000 Hz is 21600 samples of four bytes each, with no header.
  EXPECT_EQ(read_file(a).size(), 4u * 21600);
  EXPECT_EQ(read_file(a), read_file(b));
  auto r = game({"synth", "--params",
                 R"({"waveform":1,"start":800,"end":800,"duration":0.25,"attack":0.01,"release":0.24,"volume":0.3})",
                 "--f32", b});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "samples=12000 rate=48000 channels=1\n");
  for (const char* bad : {R"({"waveform":5})", R"({"pitch":1})", R"({"start":"x"})", "[1]", "{"})
    EXPECT_EQ(game({"synth", "--params", bad}).exit_code, 2) << bad;
  EXPECT_EQ(game({"synth", "alarm", "--mp3", a}).exit_code, 2);
}

TEST(TolvaGameMixer, OverflowFixture) {
  auto r = game({"mixer", kFixtures + "overflow.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string plays;
  // The 65th play also prints true although 64 voices are active at the end; the excess shows up
  // as the overflow warning in the tail.
  for (int i = 0; i < 65; ++i) plays += "true\n";
  // With a start position of 0, rfind can match only at index 0, so this is a prefix test.
  EXPECT_EQ(r.out.rfind(plays + "AudioSnapshot:\n    frame = 0\n    active_voices = 64\n", 0), 0u)
      << r.out;
  const std::string tail = "    Warning w0:\n        kind = voice_pool_overflow\n        count = 1\n";
  ASSERT_GE(r.out.size(), tail.size());
  // Without the length check above, a shorter output would make the subtraction wrap and substr
  // throw.
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_NE(r.out.find("    Voice v0:\n        clip = \"beep\"\n        bus = bgm\n"), std::string::npos);
}

TEST(TolvaGameMixer, StepsAndRefusals) {
  const std::string steps = write_temp("steps.json", R"([
    {"clip": ["tone", "alarm"]},
    {"play": ["nothing", "sfx", 1, false]},
    {"play_voice": ["tone", 1, 1, 1, false, {"planar": [10, 0, 0]}]},
    {"listener": [0, 0, 0]},
    {"mix": 1024},
    {"advance": 1},
    {"play": ["tone", "ui", 1, true]},
    {"stop_all": true}
  ])");
  auto r = game({"mixer", steps});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Near the listener: both sides at √0.5 of the clip's 0.3.
  EXPECT_EQ(r.out.rfind("false\ntrue\n{\"peak\":[0.21213204,0.21213204]}\ntrue\nAudioSnapshot:\n"
                        "    frame = 1\n    active_voices = 0\n    Event e0:\n        frame = 1\n"
                        "        clip = \"tone\"\n        bus = ui\n    Event e1:\n        frame = 0\n",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.find("Warning"), std::string::npos);
  // In turn: no enclosing list, an unknown bus, a negative sample count, an unknown step, a
  // malformed placement and a false stop_all.
  for (const char* bad : {R"({"play":[]})", R"([{"play":["a","music",1,false]}])",
                          R"([{"mix":-1}])", R"([{"jump":1}])", R"([{"play_voice":["a",0,1,1,false,{"cone":[1]}]}])",
                          R"([{"stop_all":false}])"})
    EXPECT_EQ(game({"mixer", write_temp("bad.json", bad)}).exit_code, 2) << bad;
}

}  // namespace
