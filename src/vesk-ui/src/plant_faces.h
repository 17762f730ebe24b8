// The face families of the plant and media controls (one file each).
#pragma once

#include <span>

#include "vesk-ui/faces.h"

namespace vesk_ui {

std::span<const KindFace> instrument_faces();  // Gauge, Tank, Led, DigitalDisplay, NumericInput, VoraRa
std::span<const KindFace> pipe_faces();        // Pipe, PipeJunction
std::span<const KindFace> region_faces();      // Region
std::span<const KindFace> device_faces();      // Device
std::span<const KindFace> chart_faces();       // Trend
std::span<const KindFace> video_faces();       // Video, VisionView
std::span<const KindFace> chat_faces();        // AIChat

}  // namespace vesk_ui
