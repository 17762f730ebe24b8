// Code: what compile() returns. The VM has no exec() or eval(); a code object only carries
// the file name it was compiled under.
#pragma once

#include <string>

#include "vorara-max/native.h"

namespace vorara_max {

class Code final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x636f6465'6f626a65ull, 0x566f7261'52610001ull};

  explicit Code(std::string filename) : filename_(std::move(filename)) {}
  const std::string& filename() const { return filename_; }

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "code"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;

 private:
  std::string filename_;
};

}  // namespace vorara_max
