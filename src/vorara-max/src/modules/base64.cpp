// The base64 module: Base64 in the standard and URL-safe alphabets, alternative characters,
// strict validation, and upper-case Base16.
//
// The Base64 codec itself is the one the host link's "$bytes" form uses; this module adds the
// argument kinds, the alphabet translation and Base16.
#include "modules/base64.h"

#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/host/base64_codec.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::base64_module {

// The buffer gets its full size before the codec writes into it, so base64_encoded_size and
// base64_encode_into must agree on the length. The result uses the standard alphabet; callers that
// want other characters replace them afterwards.
std::vector<uint8_t> b64_encode_bytes(std::span<const uint8_t> data) {
  std::vector<uint8_t> out(base64_encoded_size(data.size()));
  base64_encode_into(reinterpret_cast<char*>(out.data()), data);
  return out;
}

VmResult<std::vector<uint8_t>> b64_decode_bytes(std::span<const uint8_t> text, bool validate) {
  auto decoded = base64_decode_text({reinterpret_cast<const char*>(text.data()), text.size()}, validate);
  // The codec reports a failure as plain text; here it becomes the exception that scripts see.
  if (!decoded) return vesk_pal::fail(pyerr_new("binascii.Error", std::move(decoded.error())));
  return std::move(*decoded);
}

namespace {
// Bytes, bytearray or an ASCII str, read in place: the caller holds the value for the call.
VmResult<std::span<const uint8_t>> base64_text_view(const Heap& heap, Value v) {
  // The span points into the heap object's own storage. It is good only while that object lives
  // and its data is not resized, which matters most for a bytearray.
  if (const BytesObject* b = heap_get<BytesObject>(heap, v)) return std::span<const uint8_t>(b->data);
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(heap, v)) return std::span<const uint8_t>(b->data);
  if (const StrObject* s = heap_get<StrObject>(heap, v)) {
    // The loop variable is unsigned on purpose. Where plain char is signed, the byte 0xC3 would
    // read as -61, and the test against 0x80 would let it through.
    for (unsigned char c : s->text)
      if (c >= 0x80) return vesk_pal::fail(pyerr_new("ValueError", "string argument should contain only ASCII characters"));
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s->text.data()), s->text.size());
  }
  return vesk_pal::fail(pyerr_new(
      "TypeError",
      vesk_pal::cat("argument should be a bytes-like object or ASCII string, not '", type_name(heap, v), "'")));
}

}  // namespace

// Makes a copy for callers that rewrite characters, as urlsafe_b64decode and b16decode do.
// Changing the bytes in place would alter the script's own value.
VmResult<std::vector<uint8_t>> base64_text_arg(const Heap& heap, Value v) {
  const std::span<const uint8_t> text = VESK_TRY(base64_text_view(heap, v));
  return std::vector<uint8_t>(text.begin(), text.end());
}

VmResult<std::optional<std::array<uint8_t, 2>>> altchars_arg(const Heap& heap, std::optional<Value> v) {
  using Out = std::optional<std::array<uint8_t, 2>>;
  // An argument left out and an explicit None mean the same: no translation. Callers see this as
  // an empty optional inside a successful result.
  if (!v || v->is_none()) return Out{};
  const std::span<const uint8_t> alt = VESK_TRY(base64_text_view(heap, *v));
  // The length must be exactly two, the first byte standing for "+" and the second for "/". The
  // error's text is the repr of what was passed.
  if (alt.size() != 2)
    return vesk_pal::fail(pyerr_new(
        "AssertionError", bytes_repr({reinterpret_cast<const char*>(alt.data()), alt.size()}, false)));
  // The two bytes are copied out, so the result does not depend on the argument's storage.
  return Out{std::array<uint8_t, 2>{alt[0], alt[1]}};
}

namespace {

// The argument's own bytes, read in place: the caller holds it for the call.
VmResult<std::span<const uint8_t>> bytes_like(const Heap& heap, Value v) {
  // Stricter than base64_text_view: a str is refused here, even an ASCII one. The encoders use
  // this, the decoders the other.
  if (const BytesObject* b = heap_get<BytesObject>(heap, v)) return std::span<const uint8_t>(b->data);
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(heap, v)) return std::span<const uint8_t>(b->data);
  return vesk_pal::fail(
      pyerr_new("TypeError", vesk_pal::cat("a bytes-like object is required, not '", type_name(heap, v), "'")));
}

// Takes the vector by value and moves it into the heap object, so callers that pass a temporary or
// std::move copy no bytes.
Value new_bytes(Heap& heap, std::vector<uint8_t> data) { return heap_alloc(heap, BytesObject{std::move(data)}); }

// Lets one function serve two entries of the module table: the signature the call was bound with
// tells which of them was called.
bool has_param(const BoundArgs& a, std::string_view name) {
  for (const SignatureParam& p : a.signature->params)
    if (p.name == name) return true;
  return false;
}

// b64encode and standard_b64encode: only the former's signature has altchars.
VmResult<Value> b64encode(Machine& m, const BoundArgs& a) {
  const std::span<const uint8_t> data = VESK_TRY(bytes_like(m.heap, *a.slots[0]));
  std::vector<uint8_t> out = b64_encode_bytes(data);
  // Slot 1 is read only behind this test, as the signature of standard_b64encode declares no
  // second parameter.
  if (has_param(a, "altchars")) {
    if (const auto alt = VESK_TRY(altchars_arg(m.heap, a.slots[1])))
      for (uint8_t& c : out) {
        // Each character is replaced at most once, in a single pass. With altchars b"/+", a "+"
        // becomes "/" and is not turned back; two passes, one after the other, would mix them up.
        if (c == '+') c = (*alt)[0];
        else if (c == '/') c = (*alt)[1];
      }
  }
  return new_bytes(m.heap, std::move(out));
}

VmResult<Value> b64decode(Machine& m, const BoundArgs& a) {
  const std::span<const uint8_t> text = VESK_TRY(base64_text_view(m.heap, *a.slots[0]));
  // Stays false for standard_b64decode, whose signature has no validate parameter.
  bool validate = false;
  // The text is read in place unless other characters stand for "+" and "/".
  std::vector<uint8_t> translated;
  // A flag of its own records the choice, since an empty `translated` could also come from an
  // empty input. The vector is declared out here because the span passed to the decoder points
  // into it.
  bool use_translated = false;
  if (has_param(a, "altchars")) {
    if (const auto alt = VESK_TRY(altchars_arg(m.heap, a.slots[1]))) {
      use_translated = true;
      translated.assign(text.begin(), text.end());
      for (uint8_t& c : translated) {
        // The reverse of the encoder's step: with altchars b"-_", the text "a-_b" becomes "a+/b"
        // before the codec sees it. Characters not in altchars stay as they are.
        if (c == (*alt)[0]) c = '+';
        else if (c == (*alt)[1]) c = '/';
      }
    }
    validate = a.slots[2] && value_truth_builtin(m.heap, *a.slots[2]);
  }
  // Decoding is complete, in a vector of its own, before new_bytes allocates, so the view of the
  // argument is no longer needed once the heap changes.
  return new_bytes(m.heap, VESK_TRY(b64_decode_bytes(
                               use_translated ? std::span<const uint8_t>(translated) : text, validate)));
}

VmResult<Value> urlsafe_b64encode(Machine& m, const BoundArgs& a) {
  const std::span<const uint8_t> data = VESK_TRY(bytes_like(m.heap, *a.slots[0]));
  std::vector<uint8_t> out = b64_encode_bytes(data);
  // The standard codec does the work, and just the two characters that differ between the
  // alphabets are replaced.
  for (uint8_t& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return new_bytes(m.heap, std::move(out));
}

VmResult<Value> urlsafe_b64decode(Machine& m, const BoundArgs& a) {
  std::vector<uint8_t> text = VESK_TRY(base64_text_arg(m.heap, *a.slots[0]));
  // "+" and "/" are left alone, so text in the standard alphabet decodes here too.
  for (uint8_t& c : text) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  return new_bytes(m.heap, VESK_TRY(b64_decode_bytes(text, false)));
}

constexpr char kHex[] = "0123456789ABCDEF";

VmResult<Value> b16encode(Machine& m, const BoundArgs& a) {
  const std::span<const uint8_t> data = VESK_TRY(bytes_like(m.heap, *a.slots[0]));
  std::vector<uint8_t> out(data.size() * 2);
  for (size_t i = 0; i < data.size(); ++i) {
    // The high four bits come first: 0xAF gives 10, which is "A", then 15, which is "F".
    out[2 * i] = static_cast<uint8_t>(kHex[data[i] >> 4]);
    out[2 * i + 1] = static_cast<uint8_t>(kHex[data[i] & 15]);
  }
  return new_bytes(m.heap, std::move(out));
}

// Knows upper-case letters only, so b16decode must fold the case before it calls this. -1 marks a
// character that is no digit.
int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

VmResult<Value> b16decode(Machine& m, const BoundArgs& a) {
  std::vector<uint8_t> text = VESK_TRY(base64_text_arg(m.heap, *a.slots[0]));
  // Without casefold, a lower-case letter stays as it is and fails the digit test below.
  if (a.slots[1] && value_truth_builtin(m.heap, *a.slots[1]))
    for (uint8_t& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  // Runs over the whole text before the length test, so "xyz" reports a bad digit rather than an
  // odd length. It also means that hex_digit cannot give -1 in the loop that builds the output.
  for (uint8_t c : text)
    if (hex_digit(c) < 0) return vesk_pal::fail(pyerr_new("binascii.Error", "Non-base16 digit found"));
  if (text.size() % 2 != 0) return vesk_pal::fail(pyerr_new("binascii.Error", "Odd-length string"));
  std::vector<uint8_t> out(text.size() / 2);
  // Two digits make one byte, the first being the high half: "3F" gives 3 << 4 | 15, which is 63.
  // The even length tested above keeps 2 * i + 1 in range.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>((hex_digit(text[2 * i]) << 4) | hex_digit(text[2 * i + 1]));
  return new_bytes(m.heap, std::move(out));
}

// Gives the module its `Error` name, the same exception class the decoders raise, so a script can
// catch their failures through it. Other names give none.
std::optional<Value> base64_module_attr(Machine& m, std::string_view name) {
  if (name != "Error") return std::nullopt;
  return intern_builtin_object(m, BuiltinId::exc(*builtin_exception_index("binascii.Error")));
}

// The position of a parameter here is the slot number the function reads, and has_param looks for
// "altchars" by name, so a renamed or moved parameter must be changed in the functions too.
// b64encode and b64decode each stand behind two entries.
constexpr NativeEntry kEntries[] = {
    {"b64encode(s, altchars=None)", &b64encode},
    {"b64decode(s, altchars=None, validate=False)", &b64decode},
    {"standard_b64encode(s)", &b64encode},
    {"standard_b64decode(s)", &b64decode},
    {"urlsafe_b64encode(s)", &urlsafe_b64encode},
    {"urlsafe_b64decode(s)", &urlsafe_b64decode},
    {"b16encode(s)", &b16encode},
    {"b16decode(s, casefold=False)", &b16decode},
};

}  // namespace

NativeModuleRow row() { return {"base64", kEntries, &base64_module_attr}; }

}  // namespace vorara_max::base64_module
