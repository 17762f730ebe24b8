// The body adapter's slots with no body, after the body asked to exit, and the font system
// handed back to the services; opening a project that cannot be opened.
#include <gtest/gtest.h>

#include "platform-window/event_loop.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/studio_services.h"

namespace pw = platform_window;
using vesk_runtime::RuntimeServices;
using vesk_runtime::StudioBodyAdapter;
using vesk_runtime::StudioLoopTarget;

namespace {

// An event that is not one of the body's own. Its destructor writes through the pointer, so a test
// can see that the adapter has destroyed it; the bool must outlive the event.
struct Foreign final : pw::UserEvent {
  explicit Foreign(bool* dropped) : dropped(dropped) {}
  ~Foreign() override { *dropped = true; }
  bool* dropped;
};

}  // namespace

TEST(StudioBodyAdapter, SlotsWithNoBody) {
  auto services = std::make_shared<RuntimeServices>();
  StudioBodyAdapter adapter(nullptr, services);
  StudioLoopTarget target;
  EXPECT_FALSE(adapter.post_control_message({{"kind", "query"}}));
  EXPECT_FALSE(adapter.owns_window(1));
  EXPECT_TRUE(adapter.exit_requested());
  bool dropped = false;
  // Ownership moves into the call. The flag checked next shows that the event is destroyed by the
  // time the call returns, not held back for a later body.
  adapter.handle_user_event(target, std::make_unique<Foreign>(&dropped));
  EXPECT_TRUE(dropped);
  adapter.handle_window_event(target, 1, pw::WindowEvent{});
  adapter.handle_idle(target);
  EXPECT_FALSE(target.wake);
}

TEST(StudioBodyAdapter, AfterExitEventsAreDroppedAndReleaseReturnsTheFonts) {
  auto services = std::make_shared<RuntimeServices>();
  auto queue = std::make_shared<pw::UserEventQueue>();
  auto body = vesk_runtime::body_create(queue);
  body->window_forms[7] = 0;
  // The address is taken before the body moves into the adapter, because the local pointer is null
  // afterwards. It is only compared at the end, never dereferenced.
  const vesk_runtime::BodyText* fonts = body->text.get();
  StudioBodyAdapter adapter(std::move(body), services);
  StudioLoopTarget target;
  EXPECT_TRUE(adapter.owns_window(7));
  EXPECT_FALSE(adapter.owns_window(8));
  EXPECT_FALSE(adapter.exit_requested());
  EXPECT_TRUE(adapter.post_control_message({{"kind", "query"}, {"form", "Main"}}));

  bool dropped = false;
  adapter.handle_user_event(target, std::make_unique<Foreign>(&dropped));  // not a body event
  EXPECT_TRUE(dropped);

  // From here the adapter must answer as one built on a null body does: exit requested, messages
  // refused, and window 7 no longer owned although its entry was found before.
  adapter.release_body();
  EXPECT_TRUE(adapter.exit_requested());
  EXPECT_FALSE(adapter.post_control_message({{"kind", "query"}}));
  EXPECT_FALSE(adapter.owns_window(7));
  // Comparing addresses shows that the very same font object came back, not an equal new one.
  EXPECT_EQ(services->font_system.get(), fonts);
}

TEST(StudioBodyAdapter, OpeningAMissingProjectGivesTheOpenersMessage) {
  auto services = std::make_shared<RuntimeServices>();
  bool posted = false;
  auto opened = vesk_runtime::open_body(
      services, "/nonexistent/project", {}, [&](std::unique_ptr<pw::UserEvent>) { return posted = true; },
      [](const vesk_runtime::Json&) {});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("/nonexistent/project"), std::string::npos) << opened.error();
  EXPECT_FALSE(posted);
}
