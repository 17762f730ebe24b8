/* A Studio library that only answers: its launch returns 42. */
#include "tolva/studio_host_table.h"

__attribute__((visibility("default"))) int32_t tolva_studio_launch(const StudioHostTable* table) {
  (void)table;
  return 42;
}
