// Drawing and text tests use only the fonts of tests/fonts/fonts.conf, so pixels and metrics are
// the same on every machine; the programs they start inherit the setting.
#pragma once

#include <cstdlib>

namespace tolva_test {

inline const bool kTestFontsSet = [] {
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  return true;
}();

}  // namespace tolva_test
