// The assistant on the form: one streamed piece from the ask worker to the redrawn AIChat frame
// (offscreen) while the chat shows 200 cards, against the same redraw of the unchanged chat in
// the same run; and the `history` method on a conversation of 200 messages.
#include <benchmark/benchmark.h>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

using namespace vesk_runtime;

const char* const kForm = R"(Form station:
    width = 480
    height = 720
    AIClient assistant:
        model = "m"
    AIChat chat:
        left = 0
        top = 0
        width = 480
        height = 720
        client = "assistant"
)";

struct Rig {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);

  Rig() {
    auto document = vesk_fm::fm_parse_document(kForm);
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "station", *document);
    body->forms.push_back(OpenForm{std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, false});
    Json cards = Json::array();
    for (int i = 0; i < 200; ++i) {
      if (i % 4 == 3) {
        cards.push_back(Json{{"role", "card"}, {"id", i}, {"title", "启动1号泵（pump1.start）"}, {"reason", "液位高"},
                             {"impact", "开始进水"}, {"risk", "中"}, {"confirmer", "operator"}, {"state", "allowed"},
                             {"result", "已执行：pump1.start，设备现在是运行"}});
      } else {
        cards.push_back(Json{{"role", i % 2 ? "assistant" : "user"},
                             {"text", "1号泵的液位现在是 3.2 m，出口压力正常，建议保持当前运行。第 " + std::to_string(i) + " 条"}});
      }
    }
    cards.push_back(Json{{"role", "assistant"}, {"text", ""}});
    vesk_ui::form_set_object_prop(*body->forms[0].state, *body->catalogue, "chat", "messages", cards);
  }
};

// A piece posted as the ask worker posts it, taken and applied on the "main thread", then the
// frame drawn.
void BM_DeltaToRedrawnFrame(benchmark::State& state) {
  Rig rig;
  StreamDeltaCallback callback{"assistant", std::string("chat"), rig.body->proxy.clone(), 0};
  for (auto _ : state) {
    callback("好");
    while (auto e = body_event_take(*rig.queue)) body_user_event(*rig.body, nullptr, std::move(*e));
    auto pixels = form_offscreen_pixels(*rig.body, 0);
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_DeltaToRedrawnFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Reference: the same frame of the same chat with nothing arriving.
void BM_StaticChatFrame(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    auto pixels = form_offscreen_pixels(*rig.body, 0);
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_StaticChatFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_History200(benchmark::State& state) {
  Rig rig;
  AIClientSession& session = ai_session_get_or_create(*rig.body, 0, "assistant");
  for (int i = 0; i < 200; ++i)
    session.history.push_back(Json{{"role", i % 2 ? "assistant" : "user"},
                                   {"content", "第 " + std::to_string(i) + " 条：1号泵的液位现在是 3.2 m，出口压力正常。"}});
  const MethodCall call{0, "assistant", "history", Json::array(), Json(1), false};
  for (auto _ : state) {
    auto reply = ai_control_method(*rig.body, nullptr, call);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_History200)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
