// A heap with makers for test values and a "Kind: message" view of failed results.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"

namespace vorara_max::testing {

class FormatTest : public ::testing::Test {
 protected:
  ~FormatTest() override {
    for (Value v : owned_) value_decref(heap(), v);
  }
  Heap& heap() { return m_.heap; }
  // Every maker keeps one reference for the fixture; containers take their own.
  Value keep(Value v) {
    owned_.push_back(v);
    return v;
  }
  Value i(int64_t x) {
    return Value::fits_small_int(x) ? Value::small_int(x) : keep(bigint_to_value(heap(), BigInt(x)));
  }
  Value big(const std::string& text, int base = 10) {
    BigInt n;
    mpz_set_str(n.raw(), text.c_str(), base);
    return keep(bigint_to_value(heap(), std::move(n)));
  }
  Value f(double x) { return Value::from_double(x); }
  Value b(bool x) { return Value::from_bool(x); }
  Value s(std::string text) { return keep(heap_new_str(heap(), std::move(text))); }
  Value bytes(std::string data) {
    return keep(heap_alloc(heap(), BytesObject{std::vector<uint8_t>(data.begin(), data.end())}));
  }
  Value tuple(std::vector<Value> items) {
    for (Value x : items) incref(heap(), x);
    return keep(heap_new_tuple(heap(), std::move(items)));
  }
  Value list(std::vector<Value> items) {
    for (Value x : items) incref(heap(), x);
    return keep(heap_new_list(heap(), std::move(items)));
  }
  Value dict(std::vector<std::pair<Value, Value>> pairs) { return keep(*dict_from_pairs(heap(), pairs)); }

  // The text of a result, or "Kind: message" of its error.
  template <class R>
  static std::string text_of(const R& r) {
    if (!r.has_value()) return std::string(r.error().kind) + ": " + r.error().message;
    return *r;
  }
  // The repr of a value result (kept), or "Kind: message".
  template <class R>
  std::string repr_of(R&& r) {
    if (!r.has_value()) return std::string(r.error().kind) + ": " + r.error().message;
    return value_repr(heap(), keep(*r));
  }

  Machine m_;
  std::vector<Value> owned_;
};

}  // namespace vorara_max::testing
