// Text views of VBC images: a disassembly of decoded functions and the full report of an image
// file (header, sections, tables, code and the verifier's verdict) that vbcdump prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vorara/vbc.h"

namespace vorara {

// One line per instruction: offset (4 hex digits), mnemonic, operands and a comment naming
// what the operand refers to. Bytes that do not decode are shown raw and end the listing.
std::string disassemble_function(const VbcImage& image, size_t index);

// Every table of the decoded image and the disassembly of each function.
std::string disassemble_vbc(const VbcImage& image);

struct VbcDump {
  std::string text;
  bool accepted = false;  // read_vbc and verify_vbc both passed
};
// Reads the raw header and section list first (also of images the reader refuses), then the
// decoded image, then the verifier's verdict.
VbcDump dump_vbc(std::span<const uint8_t> bytes);

}  // namespace vorara
