// `.fm` literals: how a value text is classified, and the list and map literal tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_fm {

// The class of a literal. The numbers are part of the format: callers test them.
enum class FmLiteralKind : uint8_t {
  Null = 0,
  Bool = 1,
  Text = 2,
  Integer = 3,
  Float = 4,
  List = 5,
  Map = 6,
  Word = 7,
  Placement = 8,
};

// "Null", "Bool", … as written above.
std::string_view fm_literal_kind_name(FmLiteralKind kind);

// A classified literal: its text (unquoted for Text, normalised for Placement, otherwise as
// written) and its kind.
struct FmLiteral {
  std::string text;
  FmLiteralKind kind = FmLiteralKind::Null;
};

struct FmMapEntry;

// The tree of a list or map literal. Scalars stay text: nothing is classified inside
// collections.
struct FmValue {
  enum class Kind : uint8_t { Scalar, List, Map };

  Kind kind = Kind::Scalar;
  std::string text;                  // Scalar
  std::vector<FmValue> items;        // List
  std::vector<FmMapEntry> entries;   // Map, source order, unique keys

  static FmValue scalar(std::string text);
  static FmValue list(std::vector<FmValue> items);
  static FmValue map(std::vector<FmMapEntry> entries);

  bool is_scalar() const { return kind == Kind::Scalar; }
  bool is_list() const { return kind == Kind::List; }
  bool is_map() const { return kind == Kind::Map; }

  bool operator==(const FmValue& other) const;
};

struct FmMapEntry {
  std::string key;
  FmValue value;

  bool operator==(const FmMapEntry& other) const;
};

// Lists and maps nest at most this deep; deeper input is refused with a message instead of
// exhausting the stack (control files come from shared folders and bundles).
inline constexpr size_t kFmMaxCollectionDepth = 128;

// Classifies a trimmed value text. `allow_word` is true for fields inside value blocks, where a
// bare identifier is Text; for property values it is a Word. Fails with
// "unsupported literal: " + text.
vesk_pal::Result<FmLiteral> fm_classify_literal(std::string_view text, bool allow_word);

// Parses the raw text of a List or Map literal (any value text; a bare scalar parses too).
// Errors name 1-based character positions, in Chinese.
vesk_pal::Result<FmValue> fm_parse_collection(std::string_view text);

bool fm_is_identifier(std::string_view text);
bool fm_is_integer(std::string_view text);
bool fm_is_float(std::string_view text);

// The content of a quoted text with its escapes decoded; any other text trimmed, unchanged.
std::string fm_unquote(std::string_view text);

// "x, y" for a text of two floats separated by one comma; none otherwise.
std::optional<std::string> fm_parse_point(std::string_view text);

// The normalised placement ("at x, y", "Name at x, y" or "Name at Other"); none otherwise.
std::optional<std::string> fm_parse_placement(std::string_view text);

// Removes every character from U+0000 to U+0020 from both ends, and nothing else.
std::string_view fm_trim(std::string_view text);

}  // namespace vesk_fm
