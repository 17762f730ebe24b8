/* The table of runtime services TolvaRuntime hands to the Studio library it carries, and the
 * records passed through it. A Studio library compiles against this header and exports
 *
 *     int32_t tolva_studio_launch(const StudioHostTable* table);
 *
 * which returns the process exit code when the Studio is finished. Every entry must be called
 * on the process's main thread except `publish` and the posting entries of pollers, which any
 * thread may call.
 *
 * Ownership: a TolvaOwnedText handed out by the runtime is released with its own `release`.
 * A TolvaBoxed passed into a call belongs to the callee, which either hands it on or calls its
 * `drop`. Objects with a `release` entry are released exactly once by their holder. */
#ifndef TOLVA_STUDIO_HOST_TABLE_H
#define TOLVA_STUDIO_HOST_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVA_STUDIO_HOST_TABLE_VERSION 1u

/* A borrowed UTF-8 text; `data` NULL means absent. */
typedef struct TolvaStr {
  const char* data;
  size_t len;
} TolvaStr;

/* A UTF-8 text owned by the receiver, released with `release(data)`. */
typedef struct TolvaOwnedText {
  char* data;
  size_t len;
  void (*release)(char* data);
} TolvaOwnedText;

/* A value of any type; `type_id` is the address that identifies its type. */
typedef struct TolvaBoxed {
  const void* type_id;
  void* value;
  void (*drop)(void* value);
} TolvaBoxed;

/* The event loop (opaque) and the target handed to handlers while it runs (opaque). */
typedef struct TolvaEventLoop TolvaEventLoop;
typedef struct TolvaLoopTarget TolvaLoopTarget;
/* One window event as the window layer reports it (opaque; passed on to body adapters). */
typedef struct TolvaWindowEvent TolvaWindowEvent;

/* Hands a boxed value to an event loop; it comes back through the handler's user_event.
 * Returns 1 when posted, 0 when the loop has closed (the value is then dropped). */
typedef struct TolvaEventPoster {
  void* data;
  int32_t (*post)(void* data, TolvaBoxed value);
  void (*release)(void* data);
} TolvaEventPoster;

typedef struct TolvaEventLoopResult {
  int32_t ok;
  TolvaEventLoop* loop;    /* ok: the loop, handed back to run_event_loop */
  TolvaEventPoster poster; /* ok: posts into this loop from any thread */
  TolvaOwnedText error;    /* not ok: the window library's error */
} TolvaEventLoopResult;

typedef struct TolvaStatusResult {
  int32_t ok;
  TolvaOwnedText error; /* not ok */
} TolvaStatusResult;

typedef struct TolvaTextResult {
  int32_t ok;
  TolvaOwnedText text; /* the summary when ok, else the error */
} TolvaTextResult;

/* The Studio's application handler, called by run_event_loop. */
typedef struct TolvaAppHandlerVTable {
  void (*user_event)(void* data, TolvaLoopTarget* target, TolvaBoxed value);
  void (*window_event)(void* data, TolvaLoopTarget* target, uint32_t window_id, const TolvaWindowEvent* event);
  void (*idle)(void* data, TolvaLoopTarget* target);
  /* Nonzero ends run_event_loop. */
  int32_t (*exit_requested)(void* data);
} TolvaAppHandlerVTable;

/* Takes one JSON text the runtime sends to the Studio. */
typedef struct TolvaMessageCallback {
  void* data;
  void (*call)(void* data, const char* json, size_t len);
  void (*release)(void* data);
} TolvaMessageCallback;

/* What the Studio passes with a project path. Absent texts have data NULL. */
typedef struct TolvaStudioOpenRequest {
  TolvaStr overlay_path;
  TolvaStr data_folder;
  TolvaStr interpreter_path;
  TolvaStr service_endpoint;
  TolvaStr breakpoints_json;
  uint8_t live;
  uint8_t host_in_child;
} TolvaStudioOpenRequest;

/* One hosted project run, driven from the Studio's event loop. Slots in this order. */
typedef struct TolvaBodyAdapterVTable {
  void (*release)(void* data);
  int32_t (*post_control_message)(void* data, const char* json, size_t len);
  void (*handle_user_event)(void* data, TolvaLoopTarget* target, TolvaBoxed value);
  int32_t (*owns_window)(void* data, uint32_t window_id);
  void (*handle_window_event)(void* data, TolvaLoopTarget* target, uint32_t window_id,
                              const TolvaWindowEvent* event);
  void (*handle_idle)(void* data, TolvaLoopTarget* target);
  int32_t (*exit_requested)(void* data);
} TolvaBodyAdapterVTable;

typedef struct TolvaBodyAdapter {
  void* data;
  const TolvaBodyAdapterVTable* vtable;
} TolvaBodyAdapter;

typedef struct TolvaOpenBodyResult {
  int32_t ok;
  TolvaBodyAdapter adapter; /* ok */
  TolvaOwnedText error;     /* not ok */
} TolvaOpenBodyResult;

/* The factory of hosted bodies; its bodies share one font system. The poster and the callback
 * belong to open_body from the call on, also when it fails. */
typedef struct TolvaRuntimeServicesVTable {
  void (*release)(void* data);
  void (*open_body)(void* data, TolvaOpenBodyResult* out, TolvaStr project_path,
                    const TolvaStudioOpenRequest* request, TolvaEventPoster poster,
                    TolvaMessageCallback callback);
} TolvaRuntimeServicesVTable;

typedef struct TolvaRuntimeServices {
  void* data;
  const TolvaRuntimeServicesVTable* vtable;
} TolvaRuntimeServices;

typedef struct StudioHostTable {
  uint64_t version; /* TOLVA_STUDIO_HOST_TABLE_VERSION */
  void (*create_event_loop)(TolvaEventLoopResult* out);
  /* Takes the loop over: it is gone when the call returns (posters then fail). */
  void (*run_event_loop)(TolvaStatusResult* out, TolvaEventLoop* loop, void* handler_data,
                         const TolvaAppHandlerVTable* handler);
  TolvaRuntimeServices (*create_runtime_services)(void);
  void (*publish)(TolvaTextResult* out, TolvaStr project_path, TolvaStr output_path, uint8_t plain);
} StudioHostTable;

typedef int32_t (*TolvaStudioLaunchFn)(const StudioHostTable* table);

#ifdef __cplusplus
}
#endif

#endif
