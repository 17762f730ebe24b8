// The point poller: one loop every 100 ms over every point source of the object model, the
// changed points and the equipment changes they cause posted as two events. The wake-ups are
// absolute, so the period does not drift with the time a poll takes.
#include "vesk-runtime/point_poller.h"

#include "vesk-runtime/body_services.h"

namespace vesk_runtime {

namespace {

PointUpdate to_update(vesk_core::PointUpdate u) {
  return PointUpdate{std::move(u.object), std::move(u.point), std::move(u.value), u.quality};
}

}  // namespace

// The lock is held for the whole copy, so no poll can change the model halfway through. Equipment
// has no points of its own here: its fields stand in as points, those without a value are left
// out, and all share the equipment's quality.
std::vector<PointUpdate> object_model_snapshot(SharedObjectModel& objects) {
  std::vector<PointUpdate> out;
  std::lock_guard lock(objects.mutex);
  for (const auto& [name, object] : objects.model.comm_objects)
    for (const auto& [point, value] : object.points) out.push_back(PointUpdate{name, point, value.value, value.quality});
  for (const auto& [name, equipment] : objects.model.equipment)
    for (const char* field : {"state", "value", "running", "fault", "alarm"})
      if (auto v = vesk_core::equipment_field(equipment, field))
        out.push_back(PointUpdate{name, field, *v, equipment.quality});
  return out;
}

void point_poller(BodyEventProxy proxy, std::shared_ptr<SharedObjectModel> objects, StopFlag stop,
                  std::chrono::milliseconds period) {
  {
    auto last = BodyClock::now();
    auto deadline = last + period;
    while (!stop->load()) {
      if (!sleep_until_deadline(deadline, stop)) break;
      const auto now = BodyClock::now();
      // Missed periods are not made up in a burst. With a period of 100, a deadline of 1000 and a
      // wake-up at 1250, the next deadline is 1250 rather than 1100: one poll follows at once and
      // the rhythm restarts from there.
      deadline = std::max(deadline + period, now);
      vesk_core::PollResult polled;
      {
        std::lock_guard lock(objects->mutex);
        // The model gets the time that really passed, not the nominal period, so a late poll still
        // advances it correctly. The lock ends here, before anything is posted.
        polled = vesk_core::poll_object_model(objects->model, now - last);
      }
      last = now;
      // Points are posted before the equipment changes they caused. A true result from the send
      // ends the thread.
      if (!polled.updates.empty()) {
        body_event::PointsChanged changed;
        for (auto& u : polled.updates) changed.updates.push_back(to_update(std::move(u)));
        if (body_event_proxy_send(proxy, std::move(changed))) break;
      }
      if (!polled.events.empty()) {
        body_event::EquipmentStates states;
        for (auto& e : polled.events)
          states.states.push_back(EquipmentStateRecord{std::move(e.object), std::move(e.event), std::move(e.state),
                                                       std::move(e.previous_state), std::move(e.alarm),
                                                       std::move(e.value)});
        if (body_event_proxy_send(proxy, std::move(states))) break;
      }
      // A poll that changed nothing sends nothing, so a closed proxy has to be noticed here.
      if (!proxy.is_open()) break;
    }
  }
}

std::thread point_poller_thread(BodyEventProxy proxy, std::shared_ptr<SharedObjectModel> objects,
                                StopFlag stop, std::chrono::milliseconds period) {
  return std::thread(point_poller, std::move(proxy), std::move(objects), std::move(stop), period);
}

}  // namespace vesk_runtime
