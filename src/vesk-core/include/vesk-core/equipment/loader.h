// Loading objects/objects.fm into the equipment model. The loader is forgiving: a block that
// cannot be used is reported by one line and left out, and everything else loads, so a
// project with one broken equipment still runs. What loads is sound: every point reference
// names an existing point, every action writes a writable point, every rule guards a
// declared action, and names are unique.
#pragma once

#include <string>
#include <vector>

#include "vesk-core/equipment/model.h"
#include "vesk-core/equipment/tag_source.h"
#include "vesk-fm/document.h"
#include "vesk-store/audit.h"

namespace vesk_core {

// The model of the document (none: an empty model). With `device_access` off (a preview run)
// Modbus objects are simulated. Never fails.
ObjectModel load_object_model(const vesk_fm::FmDocument* document, bool device_access,
                              vesk_store::AuditSink audit_sink,
                              const LineLog& log = stderr_line_log());

// What the document writes that loading reads as a default without a word: each point field of
// a Simulator that is not one, a type, motion or value that does not read, a tank's pump that
// names no point, and each object kind with no driver. One "第 N 行：…" text each, in document
// order; empty for a sound document.
std::vector<std::string> check_objects_document(const vesk_fm::FmDocument& document);

}  // namespace vesk_core
