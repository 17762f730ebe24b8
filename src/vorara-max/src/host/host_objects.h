// Attributes and methods of the runtime's objects (forms, controls, boards and their pins,
// 3D devices, equipment, tv.objects) and of Video controls (overlay, frames), as the
// session's Host forwards them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vorara-max/host.h"

namespace vorara_max {

struct HostSession;
struct Machine;

HostResult<HostValue> host_get_attribute(HostSession& session, Machine& m, const HostPath& path,
                                         const std::string& name);
HostResult<void> host_set_attribute(HostSession& session, Machine& m, const HostPath& path,
                                    const std::string& name, HostValue value);
HostResult<HostValue> form_object_method(HostSession& session, Machine& m, const HostPath& path,
                                         const std::string& method, std::vector<HostValue> args);
// Whether a program on a board declares the event `method` of the control (form, control):
// passes when the project carries no event list for it.
HostResult<void> check_port_event(const HostSession& session, const std::string& form, const std::string& control,
                                  const std::string& method);

// What a path is to the host, with the form and control names where the kind has them.
enum class HostObjectKind { TvModule, TvObjects, Form, Control, ControlIo, ControlPub, Named };
struct HostObjectPlace {
  HostObjectKind kind = HostObjectKind::Named;
  std::string form;
  std::string control;
  std::string name;  // Named: the path joined with "."
};
HostObjectPlace classify_host_path(const HostSession& session, const HostPath& path);

// A member of a 3D device control: not a device, allowed, or forwarded to a bound object.
struct Device3dMember {
  enum class Answer { NotDevice, Allowed, Bound } answer = Answer::NotDevice;
  std::string bound_object;
};
HostResult<Device3dMember> check_device3d_member(const HostSession& session, const std::string& form,
                                                 const std::string& control, const std::string& type,
                                                 const std::string& name);

// The object script's own objects: a method of an object it defined, called with the
// arguments; absent when `object` has no such method. Filled by the equipment classes of
// the object script.
std::optional<HostResult<HostValue>> call_program_object_method(HostSession& session, Machine& m,
                                                                const std::string& object,
                                                                const std::string& method,
                                                                const std::vector<HostValue>& args);

// --- Video controls ------------------------------------------------------------------------

// The control of an open form is of type "Video".
bool is_video_control(const HostSession& session, const std::string& form, const std::string& control);

// A call on [form, control, "overlay"] of a Video control: the overlay's method, None or its
// error; absent for any other path.
std::optional<HostResult<HostValue>> video_overlay_call(HostSession& session, const HostPath& path,
                                                        const std::string& method, const std::vector<HostValue>& args,
                                                        const std::vector<HostKeyword>& kwargs);
// The overlay's commands with keyword arguments: appends to the control's queue, or sends it
// with "publish" for update().
HostResult<void> video_overlay_method(HostSession& session, const std::string& form, const std::string& control,
                                      const std::string& method, const std::vector<HostValue>& args,
                                      const std::vector<HostKeyword>& kwargs);
// Sends the queued overlay commands as one "video_overlay" message, "publish" last when
// asked; nothing when there is nothing to send.
void flush_video_overlay(HostSession& session, const std::string& form, const std::string& control, bool publish);

// A number of an overlay command: six significant digits in the general format.
std::string overlay_number_text(double x);

// show(frame, format=None, width=None, height=None) on a Video control: one paced "video"
// message; absent for any other call.
HostResult<std::optional<Value>> video_show_call(HostSession& session, Machine& m, const HostPath& path,
                                                 const std::string& method, const std::vector<Value>& args,
                                                 const std::vector<ValueKeyword>& kwargs);

}  // namespace vorara_max
