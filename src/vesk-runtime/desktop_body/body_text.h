// The body's text engine and glyph cache, shared by every form it draws.
#pragma once

#include "vesk-runtime/desktop_body.h"
#include "vesk-text/text.h"

namespace vesk_runtime {

struct BodyText {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
};

}  // namespace vesk_runtime
