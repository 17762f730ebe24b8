// What the station's inspections and methods share inside the body.
#pragma once

#include <string>
#include <string_view>

#include "vesk-runtime/vision_station.h"
#include "vesk-ui/form.h"

namespace vesk_runtime::vision_detail {

// The form, or null for an index without one.
vesk_ui::FormState* form_of(DesktopBody& body, size_t form);
bool station_exists(DesktopBody& body, size_t form, std::string_view station);
// The property's own value, else the catalogue default; none when the control is missing.
std::optional<Json> station_prop(DesktopBody& body, size_t form, std::string_view station, std::string_view prop);
// A text as is, a number or boolean printed, anything else empty.
std::string station_text(DesktopBody& body, size_t form, std::string_view station, std::string_view prop);
void set_prop(DesktopBody& body, size_t form, std::string_view object, std::string_view prop, Json value);
void send_result_event(DesktopBody& body, size_t form, const std::string& station);
// The first non-empty "roi_text" of the bound views.
std::string views_region(DesktopBody& body, size_t form, const std::string& station);
void views_set_overlays(DesktopBody& body, size_t form, const std::string& station,
                        const std::vector<InspectOverlay>& overlays);
rizudurize::VisionBackendInfo station_backend(std::string_view backend_text);
std::string compact(const Json& value);

}  // namespace vesk_runtime::vision_detail
