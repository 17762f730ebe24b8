// Fuzzes the equipment model's inputs: the input as an objects.fm document, loaded as a preview
// run would (Modbus objects simulated, so nothing leaves the process), polled twice and every
// equipment described; and each line of it as a Modbus point line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk-comm/modbus/tags.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto doc = vesk_fm::fm_parse_document(text)) {
    vesk_core::ObjectModel model = vesk_core::load_object_model(&*doc, false, {}, [](const std::string&) {});
    for (int cycle = 0; cycle < 2; ++cycle) (void)vesk_core::poll_object_model(model, std::chrono::milliseconds(250));
    for (const std::string& name : vesk_core::equipment_names(model))
      if (!vesk_core::equipment_describe(model, name)) __builtin_trap();  // a listed name is known
  }
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    (void)vesk_comm::parse_modbus_tag_line(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
