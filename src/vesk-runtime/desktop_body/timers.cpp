// Timer controls: restarts raise the generation, one thread per running timer, at most one
// firing in flight until the scripts acknowledge it.
#include "vesk-runtime/body_timers.h"

#include <cmath>
#include <limits>

#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

// The interval as whole milliseconds: negative and NaN give 0, too large saturates; 0 becomes 1.
uint64_t interval_ms_of(float interval) {
  // The saturation test comes before the cast because converting a float outside the range of
  // uint64_t is undefined. The limit itself rounds up to 2^64 as a float, so the comparison must
  // be >=. NaN fails both comparisons and leaves 0.
  uint64_t ms = 0;
  if (interval >= static_cast<float>(std::numeric_limits<uint64_t>::max())) ms = std::numeric_limits<uint64_t>::max();
  else if (interval > 0) ms = static_cast<uint64_t>(interval);
  // Fractions are cut off first, so 16.9 gives 16, while 0.7 gives 0 and is then raised to 1.
  return ms == 0 ? 1 : ms;
}

// Joins the threads that have ended, so restarting a timer many times keeps no dead threads.
void reap_timer_threads(DesktopBody& body) {
  auto& threads = body.timer_threads;
  for (auto it = threads.begin(); it != threads.end();) {
    // Joining a thread whose flag is not yet set would block the caller until that thread ended,
    // so such threads stay in the list for a later pass.
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// Tears down whatever runs under this key, then starts a thread if the control is an enabled Timer
// of an open form. Calling it after "enabled" was cleared therefore just stops the timer.
void body_restart_timer(DesktopBody& body, size_t form, std::string_view control) {
  const ControlKey key{form, std::string(control)};
  if (auto it = body.timers.find(key); it != body.timers.end()) {
    // The old thread shares ownership of this flag, so the map entry can go at once. The thread is
    // not waited for here.
    it->second->store(true);
    body.timers.erase(it);
  }
  if (auto it = body.timer_in_flight.find(key); it != body.timer_in_flight.end()) {
    it->second->store(false);
    body.timer_in_flight.erase(it);
  }
  // Raised before the early returns, so a firing still queued from the old thread is stale even
  // when no new thread starts. The first restart of a key gives 1.
  const uint64_t generation = ++body.timer_generations[key];
  reap_timer_threads(body);
  if (body.exit_requested || form >= body.forms.size() || !body.forms[form].state) return;
  const vesk_ui::FormState& state = *body.forms[form].state;
  auto path = vesk_ui::find_control_path(state, control);
  if (!path || path->empty()) return;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(state, *path);
  if (node.type_name != "Timer" || !vesk_ui::prop_bool(node, *body.catalogue, "enabled")) return;
  const uint64_t ms = interval_ms_of(vesk_ui::prop_number(node, *body.catalogue, "interval"));
  // Each thread gets fresh flags. Setting the old stop flag back to false could let the previous
  // thread carry on.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto in_flight = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  body.timers[key] = stop;
  body.timer_in_flight[key] = in_flight;
  body.timer_threads.push_back({std::thread(timer_thread_main, body.proxy.clone(), key.second, stop, ms,
                                            in_flight, form, generation, done),
                                done});
}

void body_timer_fired(DesktopBody& body, const body_event::TimerFired& fired) {
  const ControlKey key{fired.form, fired.object};
  auto gen = body.timer_generations.find(key);
  const bool current = gen != body.timer_generations.end() && gen->second == fired.generation;
  if (!body.paused && current && body.timers.count(key) && fired.form < body.forms.size() &&
      body.forms[fired.form].state) {
    // The generation travels with the event so that the acknowledgement can name the firing it
    // answers.
    Json j = body_ui_event(body.forms[fired.form].state->name, fired.object, "on_timer");
    j["timer_generation"] = fired.generation;
    body_send_script_message(body, j);
    return;  // in flight until the scripts acknowledge it
  }
  // A dropped firing of the current thread re-arms it; an older generation changes nothing.
  if (current)
    if (auto f = body.timer_in_flight.find(key); f != body.timer_in_flight.end()) f->second->store(false);
}

void body_timer_ack(DesktopBody& body, const Json& ack) {
  if (!ack.is_object()) return;
  auto form_it = ack.find("form");
  auto object_it = ack.find("object");
  auto gen_it = ack.find("generation");
  // A non-negative number held as a signed integer is accepted too; -1 or 2.0 makes the whole
  // acknowledgement ignored.
  const bool generation_ok = gen_it != ack.end() && (gen_it->is_number_unsigned() ||
                                                      (gen_it->is_number_integer() && gen_it->get<int64_t>() >= 0));
  if (form_it == ack.end() || !form_it->is_string() || object_it == ack.end() || !object_it->is_string() ||
      !generation_ok)
    return;
  const std::string& form_name = form_it->get_ref<const std::string&>();
  for (size_t i = 0; i < body.forms.size(); ++i) {
    // The message names the form, while the timer maps use its index, so the first open form of
    // that name decides.
    if (!body.forms[i].state || body.forms[i].state->name != form_name) continue;
    const ControlKey key{i, object_it->get<std::string>()};
    auto gen = body.timer_generations.find(key);
    // If generation 4 is running, a late acknowledgement of 3 must not clear its flag, or a second
    // firing could go out while the first is pending.
    if (gen == body.timer_generations.end() || gen->second != gen_it->get<uint64_t>()) return;
    if (auto f = body.timer_in_flight.find(key); f != body.timer_in_flight.end()) f->second->store(false);
    return;
  }
}

void body_stop_form_timers(DesktopBody& body, size_t form) {
  for (auto it = body.timers.begin(); it != body.timers.end();) {
    if (it->first.first != form) {
      ++it;
      continue;
    }
    it->second->store(true);
    if (auto f = body.timer_in_flight.find(it->first); f != body.timer_in_flight.end()) {
      f->second->store(false);
      body.timer_in_flight.erase(f);
    }
    // The counter is raised and kept, not erased: a timer stopped at 5 moves to 6, and a later
    // restart gives 7, so old firings cannot match again. This must precede the erase, which
    // invalidates the key.
    ++body.timer_generations[it->first];
    it = body.timers.erase(it);
  }
}

}  // namespace vesk_runtime
