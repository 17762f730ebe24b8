/* A Studio library that drives one hosted run through the host table: it opens
 * tests/fixtures/run/hello (or $STUB_PROJECT), posts a "query" for form Main, prints every
 * message the run sends it, runs the loop until the run has ended, then publishes the project to
 * $STUB_PUBLISH_OUT (when set) and prints the result. With $STUB_PREVIEW_DATA set the run is an
 * ordinary preview (not live) with that session data folder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolva/studio_host_table.h"

typedef struct Studio {
  TolvaBodyAdapter body;
  int has_body;
} Studio;

static TolvaStr str(const char* s) {
  TolvaStr t = {s, s ? strlen(s) : 0};
  return t;
}

static void print_message(void* data, const char* json, size_t len) {
  (void)data;
  fwrite(json, 1, len, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

static void on_user_event(void* data, TolvaLoopTarget* target, TolvaBoxed value) {
  Studio* s = (Studio*)data;
  if (s->has_body) s->body.vtable->handle_user_event(s->body.data, target, value);
  else if (value.drop) value.drop(value.value);
}

static void on_window_event(void* data, TolvaLoopTarget* target, uint32_t window, const TolvaWindowEvent* event) {
  Studio* s = (Studio*)data;
  if (s->has_body && s->body.vtable->owns_window(s->body.data, window))
    s->body.vtable->handle_window_event(s->body.data, target, window, event);
}

static void on_idle(void* data, TolvaLoopTarget* target) {
  Studio* s = (Studio*)data;
  if (s->has_body) s->body.vtable->handle_idle(s->body.data, target);
}

static int32_t on_exit_requested(void* data) {
  Studio* s = (Studio*)data;
  return !s->has_body || s->body.vtable->exit_requested(s->body.data);
}

static void release_text(TolvaOwnedText* t) {
  if (t->release) t->release(t->data);
}

__attribute__((visibility("default"))) int32_t tolva_studio_launch(const StudioHostTable* table) {
  if (table->version != TOLVA_STUDIO_HOST_TABLE_VERSION) return 3;
  TolvaEventLoopResult loop;
  table->create_event_loop(&loop);
  if (!loop.ok) {
    fprintf(stderr, "stub: event loop: %.*s\n", (int)loop.error.len, loop.error.data);
    release_text(&loop.error);
    return 4;
  }
  TolvaRuntimeServices services = table->create_runtime_services();
  const char* project = getenv("STUB_PROJECT");
  if (!project) project = "tests/fixtures/run/hello";
  TolvaStudioOpenRequest request;
  memset(&request, 0, sizeof request);
  const char* preview_data = getenv("STUB_PREVIEW_DATA");
  request.live = preview_data ? 0 : 1;
  if (preview_data) request.data_folder = str(preview_data);
  TolvaMessageCallback callback = {NULL, print_message, NULL};
  TolvaOpenBodyResult opened;
  services.vtable->open_body(services.data, &opened, str(project), &request, loop.poster, callback);
  if (!opened.ok) {
    fprintf(stderr, "stub: open_body: %.*s\n", (int)opened.error.len, opened.error.data);
    release_text(&opened.error);
    services.vtable->release(services.data);
    return 5;
  }
  Studio studio = {opened.adapter, 1};
  const char* query = "{\"kind\":\"query\",\"form\":\"Main\",\"seq\":1}";
  if (!studio.body.vtable->post_control_message(studio.body.data, query, strlen(query))) return 6;

  static const TolvaAppHandlerVTable handler = {on_user_event, on_window_event, on_idle, on_exit_requested};
  TolvaStatusResult ran;
  table->run_event_loop(&ran, loop.loop, &studio, &handler);
  if (!ran.ok) release_text(&ran.error);
  studio.body.vtable->release(studio.body.data);
  studio.has_body = 0;
  services.vtable->release(services.data);

  if (!getenv("STUB_PUBLISH_OUT")) return 0;
  TolvaTextResult published;
  table->publish(&published, str(project), str(getenv("STUB_PUBLISH_OUT")), 0);
  printf("%.*s\n", (int)published.text.len, published.text.data);
  fflush(stdout);
  release_text(&published.text);
  return published.ok ? 0 : 1;
}
