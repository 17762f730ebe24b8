// The ticker period and frame step, surface options from the environment, the project look,
// placement on the work area and the idle callback's schedule, as tables.
#include <gtest/gtest.h>

#include "vesk-project/settings.h"
#include "vesk-runtime/body_rules.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;

// Periods are in microseconds. The display rate is held between 30 and 144 Hz: 240 Hz gives
// 1,000,000 / 144 = 6,944, and 24 Hz gives 1,000,000 / 30 = 33,333. Pausing beats every other
// input. The 60 Hz fallback rounds down to 16,666 while a game view uses 16,667, so the two
// branches can be told apart.
TEST(DesktopBodyTicker, PeriodRules) {
  struct Case {
    bool paused, game_view, animating_3d;
    std::optional<double> hz;
    uint64_t period;
  } cases[] = {
      {false, false, false, std::nullopt, 40'000},
      {false, false, true, 240.0, 6'944},
      {false, false, true, 24.0, 33'333},
      {false, false, true, 144.0, 6'944},
      {false, false, true, std::nullopt, 16'666},  // unreadable display: 60 Hz
      {false, true, true, 240.0, 16'667},          // a game view wins over animated 3D
      {false, true, false, std::nullopt, 16'667},
      {true, true, true, 240.0, 40'000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(body_ticker_period_us(c.paused, c.game_view, c.animating_3d, c.hz), c.period)
        << c.paused << c.game_view << c.animating_3d << (c.hz ? *c.hz : -1);
}

// A skip needs all three conditions: an animated view, a swap chain that has not signalled, and
// less than 250 ms since the last present. The limit is exclusive, so 249 ms skips and 250 ms
// draws. The last row measures from a default time point, which makes the elapsed time huge and
// forces the first draw.
TEST(DesktopBodyPacing, OnlyAnAnimatedViewSkipsABusySwapChainAndForAQuarterSecondAtMost) {
  struct Case {
    bool animating, signalled;
    BodyClock::duration since;
    bool skip;
  } cases[] = {
      {true, false, 10ms, true},
      {true, false, 249ms, true},
      {true, false, 250ms, false},  // the quarter second is up: wait and draw
      {true, true, 10ms, false},
      {false, false, 10ms, false},  // nothing animates: wait and draw
      {true, false, BodyClock::now() - BodyClock::time_point{}, false},  // nothing presented yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(body_skip_busy_frame(c.animating, c.signalled, c.since), c.skip)
        << c.animating << c.signalled << std::chrono::duration_cast<std::chrono::milliseconds>(c.since).count();
}

// The step comes back in seconds, limited to the range 0 to 0.2. A three-second stall therefore
// advances animations by 0.2 s only, and a negative interval never runs them backwards.
TEST(DesktopBodyTicker, FrameStepIsCapped) {
  EXPECT_FLOAT_EQ(body_frame_tick_dt(3s), 0.2f);
  EXPECT_FLOAT_EQ(body_frame_tick_dt(16ms), 0.016f);
  EXPECT_FLOAT_EQ(body_frame_tick_dt(-5ms), 0.0f);
}

// The two switches have opposite defaults. Batching stays on unless the text is exactly "0", and
// warp stays off unless it is exactly "1", so padded or longer texts such as "0 " and "01" leave
// the default in place.
TEST(DesktopBodyEnv, OnlyExactTextsSwitch) {
  struct Case {
    const char *batch, *warp;
    bool batched, warp_on;
  } cases[] = {
      {nullptr, nullptr, true, false}, {"0", nullptr, false, false}, {"false", "01", true, false},
      {"0 ", "1 ", true, false},       {"00", "true", true, false},  {"1", "1", true, true},
  };
  for (const Case& c : cases) {
    SurfaceOptions o = surface_options_from(c.batch, c.warp);
    // Streaming a null char pointer is undefined, so an unset variable is printed as a word
    // instead.
    EXPECT_EQ(o.batched, c.batched) << (c.batch ? c.batch : "unset");
    EXPECT_EQ(o.warp, c.warp_on) << (c.warp ? c.warp : "unset");
  }
  EXPECT_TRUE(env_flag_exactly_one("1"));
  for (const char* v : {"true", "1 ", " 1", "", "01"}) EXPECT_FALSE(env_flag_exactly_one(v)) << v;
  EXPECT_FALSE(env_flag_exactly_one(nullptr));
}

TEST(DesktopBodyTheme, AccentAndCornerRules) {
  using vesk_project::ProjectCornerStyle;
  using vesk_project::ProjectStyle;
  vesk_project::ProjectSettings s;
  // Default settings give an empty optional, so callers must test the result before reading a
  // theme from it.
  EXPECT_FALSE(body_form_theme(s));

  s.accentColor = "#3366CC";
  auto t = body_form_theme(s);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->accent, 0xFF3366CCu);
  // The soft accent keeps the colour bytes and replaces the alpha: 0xFF3366CC becomes 0x333366CC.
  EXPECT_EQ(t->accent_soft, 0x333366CCu);
  EXPECT_EQ(t->on_accent, 0xFFFFFFFFu);
  EXPECT_EQ(t->background, 0xFFF5F7FAu);

  // The text colour on the accent follows its brightness: white on the blue above, near black on
  // this yellow.
  s.accentColor = "#FFEE00";
  EXPECT_EQ(body_form_theme(s)->on_accent, 0xFF111827u);
  // The dollar form carries eight digits with alpha first, and that alpha is kept instead of being
  // forced to FF.
  s.accentColor = "$80102030";
  EXPECT_EQ(body_form_theme(s)->accent, 0x80102030u);
  // An accent that cannot be read does not suppress the theme; the Industrial style's own accent
  // and text colour apply. The rows cover a wrong prefix, a missing digit, digits outside hex and
  // no prefix at all.
  for (const char* bad : {"0x3366CC", "#3366C", "#GG66CC", "3366CC"}) {
    s.accentColor = bad;
    s.style = ProjectStyle::Industrial;
    auto kept = body_form_theme(s);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->accent, 0xFF00C8FFu) << bad;
    EXPECT_EQ(kept->on_accent, 0xFF061523u) << bad;
  }

  // From here no accent is set, so the theme must come from the corner style or the project style
  // alone.
  s.accentColor.reset();
  s.style = ProjectStyle::Classic;
  s.cornerStyle = ProjectCornerStyle::Round;
  EXPECT_FLOAT_EQ(body_form_theme(s)->corner_radius, 12);
  EXPECT_EQ(body_form_theme(s)->kind, 1);
  s.style = ProjectStyle::Ios;
  s.cornerStyle = ProjectCornerStyle::Sharp;
  EXPECT_FLOAT_EQ(body_form_theme(s)->corner_radius, 2);
  s.style = ProjectStyle::Cartoon;
  s.cornerStyle = ProjectCornerStyle::NotSet;
  t = body_form_theme(s);
  EXPECT_TRUE(t->shadow);
  EXPECT_FLOAT_EQ(t->border_width, 2.2f);
  EXPECT_EQ(t->kind, 0);
}

// The frame is the outer size minus the inner one, here 4 by 32. Row one centres: (1920 - 804) / 2
// = 558 and (1040 - 632) / 2 = 204. Row two shrinks the client to 1280 - 4 by 680 - 32. In row
// three 10 - 32 is negative, so the height stops at 1 and the position stays at the work area's
// origin.
TEST(DesktopBodyPlacement, CentredAndShrunkToTheWorkArea) {
  // Outer sizes carry a 2 px frame and a 30 px title bar around the client area.
  struct Case {
    PixelRect work;
    PixelSize outer, inner;
    std::optional<PixelSize> new_inner;
    int x, y;
  } cases[] = {
      {{0, 0, 1920, 1040}, {804, 632}, {800, 600}, std::nullopt, 558, 204},
      {{100, 40, 1280, 680}, {1924, 1112}, {1920, 1080}, PixelSize{1276, 648}, 100, 40},
      {{0, 0, 10, 10}, {44, 44}, {40, 12}, PixelSize{6, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    WorkAreaPlacement p = body_centre_on_work_area(c.work, c.outer, c.inner);
    // This must stop the test on a mismatch, because the block below reads both optionals.
    ASSERT_EQ(p.inner.has_value(), c.new_inner.has_value());
    if (p.inner) {
      EXPECT_EQ(p.inner->width, c.new_inner->width);
      EXPECT_EQ(p.inner->height, c.new_inner->height);
    }
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // Centring on an owner may go negative and is not clamped. The odd surplus is halved toward
  // zero: 10 + (100 - 301) / 2 = 10 - 100 = -90.
  auto [x, y] = body_centre_on_owner({10, 10, 100, 100}, {301, 200});
  EXPECT_EQ(x, -90);
  EXPECT_EQ(y, -40);
}

TEST(DesktopBodyIdle, DeferredRedrawsWaitForAQuietHostUpToFiftyMilliseconds) {
  const auto now = BodyClock::time_point(100s);
  const std::vector<IdleForm> forms{{true, false}, {true, false}, {false, false}};
  struct Case {
    BodyClock::duration request_age, host_age;
    bool drawn;
  } cases[] = {
      {10ms, 1ms, false},  // waits until message + 4 ms
      {60ms, 1ms, true},   // the 50 ms cap
      {10ms, 4ms, true},   // the host is quiet
  };
  for (const Case& c : cases) {
    // Keys are indices into the form list and values are request times. The plan edits this map in
    // place, so a drawn form's entry disappears and a waiting one stays for the next call.
    std::map<size_t, BodyClock::time_point> pending{{1, now - c.request_age}};
    bool phase = false;
    IdleOutcome out = body_plan_idle(now, now - c.host_age, pending, forms, false, 0, 0, phase);
    EXPECT_EQ(pending.empty(), c.drawn);
    EXPECT_EQ(out.redraw, c.drawn ? std::vector<size_t>{1} : std::vector<size_t>{});
    if (c.drawn) EXPECT_FALSE(out.until);
    else EXPECT_EQ(out.until, now - c.host_age + 4ms);
  }
  // A form whose window closed loses its entry and draws nothing; nothing pending: no deadline.
  std::map<size_t, BodyClock::time_point> pending{{2, now - 1ms}, {9, now - 1ms}};
  bool phase = false;
  IdleOutcome out = body_plan_idle(now, now - 10ms, pending, forms, false, 0, 0, phase);
  // Key 2 names a form whose first flag is false and key 9 lies past the three-entry list. Both
  // entries must be dropped, or the map would never become empty.
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(out.redraw.empty());
  EXPECT_FALSE(out.until);
  // The flag that is now true asks for a wake-up 33 ms ahead even though nothing is pending.
  out = body_plan_idle(now, now - 10ms, pending, forms, true, 0, 0, phase);
  EXPECT_EQ(out.until, now + 33ms);
}

// The caret changes every 530 ms. At 100 ms the next boundary is 430 ms off; at 520 ms it is only
// 10 ms off, so the wait is raised to 16. At 530 and 1060 the phase flips, which asks for a redraw
// and a full half period of waiting.
TEST(DesktopBodyIdle, CaretBlinkWakesAtHalfPeriodBoundaries) {
  const auto now = BodyClock::time_point(100s);
  std::map<size_t, BodyClock::time_point> none;
  // The second form also has a caret but its first flag is false, so only index 0 may appear in
  // the redraw list.
  const std::vector<IdleForm> caret{{true, true}, {false, true}};
  struct Case {
    uint64_t clock_ms;
    bool phase_before, redraw;
    BodyClock::duration wait;
  } cases[] = {
      {100, true, false, 430ms},  // phase unchanged: next boundary
      {520, true, false, 16ms},   // never sooner than 16 ms ahead
      {530, true, true, 530ms},   // the caret hides: redraw now
      {1060, false, true, 530ms},
  };
  for (const Case& c : cases) {
    // The phase is passed by reference and carries the last drawn state between calls; a redraw is
    // due only when the clock's phase differs from it.
    bool phase = c.phase_before;
    IdleOutcome out = body_plan_idle(now, now - 1s, none, caret, false, c.clock_ms, 0, phase);
    EXPECT_EQ(out.redraw, c.redraw ? std::vector<size_t>{0} : std::vector<size_t>{}) << c.clock_ms;
    EXPECT_EQ(phase, caret_visible(c.clock_ms, 0));
    EXPECT_EQ(out.until, now + c.wait) << c.clock_ms;
  }
}

}  // namespace
}  // namespace vesk_runtime
