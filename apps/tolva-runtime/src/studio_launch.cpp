// The Studio launch and the host table. The library is loaded from the descriptor of the file
// that was verified, so the bytes checked are the bytes mapped, whatever happens to the path.
#include "studio_launch.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform-window/event_loop.h"
#include "publish_command.h"
#include "splash_picture.h"
#include "tolva/studio_host_table.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"
#include "vesk-platform/splash.h"
#include "vesk-runtime/studio_services.h"

namespace tolva_runtime {

namespace {

namespace pw = platform_window;
namespace vr = vesk_runtime;

// Launches the verified library and serves it through a table of C functions. launch_studio
// records the runtime length under this mutex, may show a splash, loads the library and calls its
// entry with kHostTable. While the entry runs, the library calls back through that table to create
// and run the event loop, open bodies and publish. Objects cross the boundary as a data pointer
// paired with functions that use and release it, so each side frees what it allocated. Runtime
// events go out boxed and come back through the adapter table, where their type identity is
// checked.
std::mutex& runtime_len_mutex() {
  static std::mutex m;
  return m;
}
std::optional<uint64_t>& runtime_len_cell() {
  static std::optional<uint64_t> cell;
  return cell;
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Copies the text with malloc and pairs it with its own release function, so the receiver need not
// share this allocator. "abc" takes 4 bytes and reports length 3, as the closing zero is not
// counted. If the allocation fails, data is null.
TolvaOwnedText owned(std::string_view text) {
  char* data = static_cast<char*>(std::malloc(text.size() + 1));
  if (!data) return {nullptr, 0, nullptr};
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  return {data, text.size(), [](char* p) { std::free(p); }};
}

std::string text_of(TolvaStr s) { return s.data ? std::string(s.data, s.len) : std::string(); }
// Keeps a null pointer apart from an empty text: null gives no value, while a non-null pointer
// with length 0 gives an empty string. text_of turns both into an empty string.
std::optional<std::string> optional_text(TolvaStr s) {
  if (!s.data) return std::nullopt;
  return std::string(s.data, s.len);
}

// The type identity of the runtime's own posted items inside a TolvaBoxed.
constexpr char kRuntimeItemType = 0;

void drop_runtime_item(void* value) { delete static_cast<pw::UserEvent*>(value); }

// Ownership moves into the raw pointer. Either the adapter's user_event entry takes it back into a
// unique_ptr, or the holder calls drop; doing both would delete it twice.
TolvaBoxed box_runtime_item(std::unique_ptr<pw::UserEvent> item) {
  return {&kRuntimeItemType, item.release(), drop_runtime_item};
}

// A boxed value waiting in the loop's queue; dropped with it when never handed on.
struct QueuedBox final : pw::UserEvent {
  explicit QueuedBox(TolvaBoxed b) : boxed(b) {}
  ~QueuedBox() override {
    if (boxed.drop) boxed.drop(boxed.value);
  }
  // Leaves an empty box behind, so the destructor does not drop a value that has been handed on.
  TolvaBoxed take() { return std::exchange(boxed, TolvaBoxed{nullptr, nullptr, nullptr}); }
  TolvaBoxed boxed;
};

}  // namespace

}  // namespace tolva_runtime

// The opaque records of the table, defined once here.
struct TolvaEventLoop {
  std::unique_ptr<platform_window::EventLoop> loop;
};

namespace tolva_runtime {

namespace {

void drop_boxed(TolvaBoxed& b) {
  if (b.drop) b.drop(b.value);
}

// ---- event loop ----

void create_event_loop(TolvaEventLoopResult* out) {
  *out = {};
  static std::atomic<bool> created{false};
  // The flag is set by the first call and never cleared, so a second call is refused even when
  // opening the loop failed the first time.
  if (created.exchange(true)) {
    out->error = owned("event loop: an event loop was already created in this process");
    return;
  }
  auto opened = pw::EventLoop::open();
  if (!opened) {
    out->error = owned(opened.error());
    return;
  }
  auto* record = new TolvaEventLoop{std::move(*opened)};
  // The poster keeps its own share of the queue, so posting after the loop record is deleted still
  // reaches a live queue object.
  auto* queue = new std::shared_ptr<pw::UserEventQueue>(record->loop->queue());
  out->ok = 1;
  out->loop = record;
  out->poster.data = queue;
  out->poster.post = [](void* data, TolvaBoxed value) -> int32_t {
    auto& q = *static_cast<std::shared_ptr<pw::UserEventQueue>*>(data);
    // Once wrapped, the value is tied to the queued item and is dropped with it if nobody takes
    // it.
    return q->post(std::make_unique<QueuedBox>(value)) ? 1 : 0;
  };
  out->poster.release = [](void* data) { delete static_cast<std::shared_ptr<pw::UserEventQueue>*>(data); };
}

// Each round delivers window events, drains the queue and then calls idle. On success the record
// is deleted here and the caller must not use it again. The early error return leaves it
// untouched.
void run_event_loop(TolvaStatusResult* out, TolvaEventLoop* record, void* data, const TolvaAppHandlerVTable* handler) {
  *out = {};
  if (!record || !record->loop || !handler) {
    out->error = owned("event loop: no event loop to run");
    return;
  }
  pw::EventLoop& loop = *record->loop;
  vr::StudioLoopTarget target{&loop, std::nullopt};
  auto* t = reinterpret_cast<TolvaLoopTarget*>(&target);
  // Asked after each delivery, since a handler may request the exit and should then get no further
  // events.
  auto done = [&] { return handler->exit_requested(data) != 0 || loop.exit_requested(); };
  while (!done()) {
    for (const pw::WindowEvent& e : loop.wait({target.wake})) {
      handler->window_event(data, t, e.window_id, reinterpret_cast<const TolvaWindowEvent*>(&e));
      if (done()) break;
    }
    while (!done()) {
      std::unique_ptr<pw::UserEvent> item = loop.queue()->take();
      if (!item) break;
      // take() empties the box, so the handler now owns the value. An item that is not a QueuedBox
      // is destroyed without being delivered.
      if (auto* box = dynamic_cast<QueuedBox*>(item.get())) handler->user_event(data, t, box->take());
    }
    if (done()) break;
    // Cleared before idle, so a wake time from the previous round is not used again unless it is
    // set anew.
    target.wake.reset();
    handler->idle(data, t);
  }
  // The run takes the loop over: it ends with it, and later posts fail.
  loop.request_exit();
  delete record;
  out->ok = 1;
}

// ---- runtime services and body adapters ----

vr::StudioBodyAdapter& adapter_of(void* data) { return *static_cast<vr::StudioBodyAdapter*>(data); }
vr::StudioLoopTarget& target_of(TolvaLoopTarget* t) { return *reinterpret_cast<vr::StudioLoopTarget*>(t); }

// The entries are matched by position, so their order must follow the fields of the table type.
// The data pointer is the adapter that services_open_body releases, and the first entry deletes
// it.
const TolvaBodyAdapterVTable kAdapterVTable = {
    [](void* data) { delete static_cast<vr::StudioBodyAdapter*>(data); },
    [](void* data, const char* json, size_t len) -> int32_t {
      // Parses without exceptions: malformed JSON gives a discarded value and the call returns 0.
      vr::Json value = vr::Json::parse(std::string_view(json, len), nullptr, false);
      if (value.is_discarded()) return 0;
      return adapter_of(data).post_control_message(std::move(value)) ? 1 : 0;
    },
    [](void* data, TolvaLoopTarget* t, TolvaBoxed value) {
      // A value of a foreign type is dropped untouched.
      if (value.type_id != &kRuntimeItemType) return drop_boxed(value);
      // From here the unique_ptr owns the event, so the box's drop must not be called as well.
      std::unique_ptr<pw::UserEvent> item(static_cast<pw::UserEvent*>(value.value));
      adapter_of(data).handle_user_event(target_of(t), std::move(item));
    },
    [](void* data, uint32_t window) -> int32_t { return adapter_of(data).owns_window(window) ? 1 : 0; },
    [](void* data, TolvaLoopTarget* t, uint32_t window, const TolvaWindowEvent* event) {
      if (!event) return;
      adapter_of(data).handle_window_event(target_of(t), window, *reinterpret_cast<const pw::WindowEvent*>(event));
    },
    [](void* data, TolvaLoopTarget* t) { adapter_of(data).handle_idle(target_of(t)); },
    [](void* data) -> int32_t { return adapter_of(data).exit_requested() ? 1 : 0; },
};

// Releases a Studio-supplied object once, when the last function holding it is gone.
template <class T>
std::shared_ptr<T> hold(T object) {
  return std::shared_ptr<T>(new T(object), [](T* o) {
    if (o->release) o->release(o->data);
    delete o;
  });
}

void services_open_body(void* data, TolvaOpenBodyResult* out, TolvaStr project, const TolvaStudioOpenRequest* request,
                        TolvaEventPoster poster, TolvaMessageCallback callback) {
  *out = {};
  // Copies the shared pointer, so the services stay alive for this call even if the library drops
  // its handle meanwhile.
  auto services = *static_cast<std::shared_ptr<vr::RuntimeServices>*>(data);
  auto held_poster = hold(poster);
  auto held_callback = hold(callback);
  vr::StudioOpenRequest req;
  // A null request leaves the defaults in place, and so does a null text field. Breakpoints that
  // do not parse are ignored without failing the call.
  if (request) {
    if (auto v = optional_text(request->overlay_path)) req.overlay_path = *v;
    if (auto v = optional_text(request->data_folder)) req.data_folder = *v;
    if (auto v = optional_text(request->interpreter_path)) req.interpreter_path = *v;
    req.service_endpoint = optional_text(request->service_endpoint);
    if (auto v = optional_text(request->breakpoints_json)) {
      vr::Json parsed = vr::Json::parse(*v, nullptr, false);
      if (!parsed.is_discarded()) req.breakpoints = std::move(parsed);
    }
    req.live = request->live != 0;
    req.host_in_child = request->host_in_child != 0;
  }
  // Boxes the runtime's event and gives it to the library's poster. It returns to the runtime
  // through the user_event entry of kAdapterVTable.
  vr::StudioEventPoster post = [held_poster](std::unique_ptr<pw::UserEvent> item) {
    if (!held_poster->post) return false;
    return held_poster->post(held_poster->data, box_runtime_item(std::move(item))) != 0;
  };
  vr::StudioMessageCallback message = [held_callback](const vr::Json& value) {
    if (!held_callback->call) return;
    // Invalid UTF-8 is replaced instead of raising an exception. The text lives just for the call,
    // so the receiver must copy what it wants to keep.
    const std::string text = value.dump(-1, ' ', false, vr::Json::error_handler_t::replace);
    held_callback->call(held_callback->data, text.data(), text.size());
  };
  // Gives up the local shares before the body opens, so the two lambdas are the remaining owners
  // and release follows their lifetime, not this function's.
  held_poster.reset();
  held_callback.reset();
  auto opened = vr::open_body(services, text_of(project), req, std::move(post), std::move(message));
  if (!opened) {
    out->error = owned(opened.error());
    return;
  }
  out->ok = 1;
  // Ownership of the adapter passes to the caller, who returns it through the table's first entry.
  out->adapter = {opened->release(), &kAdapterVTable};
}

const TolvaRuntimeServicesVTable kServicesVTable = {
    [](void* data) { delete static_cast<std::shared_ptr<vr::RuntimeServices>*>(data); },
    services_open_body,
};

// Each call makes a separate services object. The handle is a shared pointer on the heap, which
// the first entry of kServicesVTable deletes.
TolvaRuntimeServices create_runtime_services() {
  return {new std::shared_ptr<vr::RuntimeServices>(std::make_shared<vr::RuntimeServices>()), &kServicesVTable};
}

void publish_entry(TolvaTextResult* out, TolvaStr project, TolvaStr output, uint8_t plain) {
  *out = {};
  auto result = studio_publish(text_of(project), text_of(output), plain != 0);
  // The text carries the outcome either way; ok tells whether it is the result or the error
  // message.
  out->ok = result ? 1 : 0;
  out->text = owned(result ? *result : result.error());
}

const StudioHostTable kHostTable = {TOLVA_STUDIO_HOST_TABLE_VERSION, create_event_loop, run_event_loop,
                                    create_runtime_services, publish_entry};

// ---- launch ----

bool splash_skipped(const std::vector<std::string>& args) {
  // Being set is enough: an empty value or "0" also turns the splash off.
  if (env_set("TOLVA_SCRIPTED_INPUT") || env_set("TOLVA_NO_SPLASH")) return true;
  // Starts at 1 because the first argument is the program name. The words must match a whole
  // argument, so "--cli=x" does not count.
  for (size_t i = 1; i < args.size(); ++i)
    for (std::string_view word : {"--headless", "--mcp", "--cli", "--help", "-h", "--version"})
      if (args[i] == word) return true;
  return vesk_platform::find_splash_window() != nullptr;
}

// Lets studio_start_failure close a splash only when this process started one.
bool g_splash_started = false;

}  // namespace

// Empty until launch_studio has stored the payload offset, which equals the number of executable
// bytes ahead of the payload.
std::optional<uint64_t> studio_runtime_len() {
  std::lock_guard lock(runtime_len_mutex());
  return runtime_len_cell();
}

const StudioHostTable& studio_host_table() { return kHostTable; }

// Returns 1 in every case, so callers can pass it straight on as the exit code.
int studio_start_failure(std::string_view text) {
  if (g_splash_started) vesk_platform::close_splash_window();
  const std::string message = "Tolva Studio 启动失败：" + std::string(text);
  vesk_platform::log_line(message);
  vesk_platform::attach_parent_console();
  write_stderr(message + "\n");
  // Scripted runs get no message box; the text still reaches the log and stderr.
  if (!env_set("TOLVA_SCRIPTED_INPUT")) vesk_platform::message_box_warning("Tolva Studio", message);
  return 1;
}

int launch_studio(const StudioImage& image, const std::vector<std::string>& args) {
  {
    std::lock_guard lock(runtime_len_mutex());
    if (runtime_len_cell()) return studio_start_failure("Studio 已启动");
    // Recorded before the load is tried and kept if it fails, so a process gets one launch
    // attempt.
    runtime_len_cell() = image.payload_offset;
  }
  if (!splash_skipped(args)) {
    // Comes before the load, so the picture can be up while the library is unpacked on a first
    // start. If no splash can be made, the launch goes on without it.
    auto splash = vesk_platform::start_splash(splash_picture(), "Version 3.0.1");
    if (splash) {
      g_splash_started = true;
      // The splash thread is never joined: it ends with its window or with the process.
      new pw::WindowThread(std::move(*splash));
    }
  }
  auto module = load_studio_module(image);
  if (!module) return studio_start_failure(module.error());
  // This path leads to the file already open under the descriptor, so a rename or replacement of
  // the cached name does not change what gets loaded.
  const std::string fd_path = "/proc/self/fd/" + std::to_string(module->file.get());
  // RTLD_NOW binds every symbol at load, so a missing one is reported here and not in a later
  // call. RTLD_LOCAL keeps the library's symbols from serving other libraries.
  void* library = ::dlopen(fd_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* load_error = library ? nullptr : ::dlerror();
  // The mapping outlasts the descriptor, so it can be closed once dlopen returns. Closing it also
  // gives up the shared lock on the cache file.
  module->file.reset();
  if (!library) return studio_start_failure(std::string("loading Studio extension: ") + (load_error ? load_error : ""));
  ::dlerror();
  auto entry = reinterpret_cast<TolvaStudioLaunchFn>(::dlsym(library, "tolva_studio_launch"));
  if (!entry) {
    const char* why = ::dlerror();
    // Copies the message before dlclose, which may overwrite the text dlerror returned.
    const std::string text = std::string("finding Studio extension entry point: ") + (why ? why : "symbol not found");
    ::dlclose(library);
    return studio_start_failure(text);
  }
  // Runs the library until it ends. The table has static lifetime, so its pointer stays good
  // throughout, and the returned number becomes the exit code.
  const int32_t code = entry(&kHostTable);
  vesk_platform::close_splash_window();
  // The library stays loaded until the process ends.
  return code;
}

}  // namespace tolva_runtime
