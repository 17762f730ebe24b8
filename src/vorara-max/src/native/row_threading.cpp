// The threading native module: threads and timers as green tasks, locks, events and the
// thread queries.
#include "native/rows.h"
#include "threading/threading.h"

namespace vorara_max {

namespace {

constexpr NativeEntry kEntries[] = {
    {"Thread(group=None, target=None, name=None, args=(), kwargs=None, *, daemon=None)",
     threading_thread, true},
    {"Timer(interval, function, args=None, kwargs=None)", threading_timer, false},
    {"Lock()", threading_lock, true},
    {"RLock()", threading_rlock, false},
    {"Event()", threading_event, true},
    {"current_thread()", threading_current_thread, false},
    {"main_thread()", threading_main_thread, false},
    {"get_ident()", threading_get_ident, false},
    {"active_count()", threading_active_count, false},
};

}  // namespace

NativeModuleRow native_row_threading() { return {"threading", kEntries, threading_attr}; }

}  // namespace vorara_max
