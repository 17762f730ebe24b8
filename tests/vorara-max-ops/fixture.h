// A heap with small constructors for test values.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"

namespace vorara_max::testing {

// Gives each test its own Machine and heap, short makers for script values, and printers that turn
// values and results into text. Makers that may allocate pass the new value through keep(), which
// records it in owned_, and the destructor releases that list while the heap still exists. Lists,
// tuples and slices get extra references to their items, so an item stays valid for the test
// whatever happens to its container. show() also keeps the result it prints, so it must be given
// an owned reference.
class OpsTest : public ::testing::Test {
 protected:
  ~OpsTest() override {
    for (Value v : owned_) value_decref(heap(), v);
  }

  Heap& heap() { return m_.heap; }

  // Every maker keeps one reference for the fixture; containers take their own.
  Value keep(Value v) {
    // Takes over the caller's reference without adding one. A borrowed value needs an incref
    // first, or the destructor releases it once too often.
    owned_.push_back(v);
    return v;
  }
  Value i(int64_t x) { return Value::fits_small_int(x) ? Value::small_int(x) : keep(bigint_to_value(heap(), BigInt(x))); }
  Value f(double x) { return Value::from_double(x); }
  Value b(bool x) { return Value::from_bool(x); }
  // An integer from decimal text, or 2**n with pow2(n).
  Value big(const std::string& decimal) {
    BigInt n;
    mpz_set_str(n.raw(), decimal.c_str(), 10);
    return keep(bigint_to_value(heap(), std::move(n)));
  }
  // pow2(63, -1) is INT64_MAX. The result is in normal form, so pow2(47, -1) comes back as a small
  // int and not a heap object.
  Value pow2(unsigned n, int64_t add = 0) {
    BigInt x;
    mpz_ui_pow_ui(x.raw(), 2, n);
    // The GMP calls take unsigned amounts, so a negative `add` is subtracted by its magnitude.
    if (add >= 0) mpz_add_ui(x.raw(), x.raw(), static_cast<unsigned long>(add));
    else mpz_sub_ui(x.raw(), x.raw(), static_cast<unsigned long>(-add));
    return keep(bigint_to_value(heap(), std::move(x)));
  }
  Value s(std::string text) { return keep(heap_new_str(heap(), std::move(text))); }
  Value bytes(std::string data, bool bytearray = false) {
    std::vector<uint8_t> d(data.begin(), data.end());
    return keep(bytearray ? heap_alloc(heap(), ByteArrayObject{std::move(d)})
                          : heap_alloc(heap(), BytesObject{std::move(d)}));
  }
  std::vector<Value> refs(std::initializer_list<Value> items) {
    std::vector<Value> v(items);
    // The new list or tuple takes over the references in this vector, while the fixture goes on
    // holding its own.
    for (Value x : v) incref(heap(), x);
    return v;
  }
  Value list(std::initializer_list<Value> items) { return keep(heap_new_list(heap(), refs(items))); }
  Value tuple(std::initializer_list<Value> items) { return keep(heap_new_tuple(heap(), refs(items))); }
  Value set(std::initializer_list<Value> items) {
    std::vector<Value> v(items);
    // The result is dereferenced unchecked, so the items have to be hashable.
    return keep(*set_from_values(heap(), v));
  }
  Value dict(std::initializer_list<std::pair<Value, Value>> pairs) {
    std::vector<std::pair<Value, Value>> v(pairs);
    return keep(*dict_from_pairs(heap(), v));
  }
  Value range(int64_t start, int64_t stop, int64_t step = 1) {
    return keep(heap_alloc(heap(), RangeObject{start, stop, step}));
  }
  Value slice(Value start, Value stop, Value step) {
    incref(heap(), start);
    incref(heap(), stop);
    incref(heap(), step);
    return keep(heap_alloc(heap(), SliceObject{start, stop, step}));
  }
  Value none() { return Value::none(); }

  std::string repr(Value v) { return value_repr(heap(), v); }
  std::string str(Value v) { return value_str(heap(), v); }

  // The repr of an operation's result, or "Kind: message" of its error; the result is kept.
  template <class R>
  std::string show(R&& r) {
    if (!r.has_value()) return std::string(r.error().kind) + ": " + r.error().message;
    return repr(keep(*r));
  }

  Machine m_;
  std::vector<Value> owned_;
};

}  // namespace vorara_max::testing
