// Timer controls with their generations and in-flight flags, and equipment point updates
// written into bound controls.
#pragma once

#include <string>
#include <string_view>

#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// Stops the control's timer thread, raises its generation and starts a new thread when the
// control is an enabled Timer and quit has not begun.
void body_restart_timer(DesktopBody& body, size_t form, std::string_view control);
// A timer thread's loop: sleep the interval, end on stop, skip while a firing is in flight,
// post TimerFired, end when posting fails. Sets `done` last.
void timer_thread_main(BodyEventProxy proxy, std::string control, StopFlag stop, uint64_t interval_ms,
                       std::shared_ptr<std::atomic<bool>> in_flight, size_t form, uint64_t generation,
                       std::shared_ptr<std::atomic<bool>> done);
// A firing reached the main thread: "on_timer" with its generation, or a dropped firing re-arms.
void body_timer_fired(DesktopBody& body, const body_event::TimerFired& fired);
// The scripts' {"kind":"timer_ack","form":F,"object":N,"generation":G}: clears the in-flight
// flag when G is the control's current generation.
void body_timer_ack(DesktopBody& body, const Json& ack);
// Stops every timer of a form (closing it): each leaves `timers` and `timer_in_flight` and its
// generation rises by one.
void body_stop_form_timers(DesktopBody& body, size_t form);

// The text a point value shows in a "text" property: floats with two decimals, integers in
// decimal, strings as they are, anything else as compact JSON.
std::string point_display_text(const Json& value);
// Writes one changed point into every control bound to it; a failure is written to stderr once
// per distinct message ("{control}.{property} <- {object}.{point}: {error}").
void body_apply_point_update(DesktopBody& body, const PointUpdate& update);

}  // namespace vesk_runtime
