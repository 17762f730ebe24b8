// show() on a Video control: one frame from bytes or an array, paced to sixty frames a
// second per control, the overlay commands queued since the last frame sent just before it.
#include <string>

#include "host/host_objects.h"
#include "host/object_helpers.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "platform-stdio/line_writer.h"
#include "vorara-max/host/base64_codec.h"
#include "vorara-max/host/host_link.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// One sixtieth of a second, rounded up to a whole nanosecond: sixty spacings add up to
// 1,000,000,020 ns, so a steady stream stays just under sixty frames a second.
constexpr uint64_t kFrameSpacingNs = 16'666'667;

// The pointer borrows the object's own storage, so the caller has to keep its reference to `v`
// until it has finished reading. Null means that `v` is neither bytes nor a bytearray.
const std::vector<uint8_t>* bytes_of(Machine& m, Value v) {
  if (!v.is_handle()) return nullptr;
  if (const BytesObject* b = heap_get<BytesObject>(m.heap, v)) return &b->data;
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(m.heap, v)) return &b->data;
  return nullptr;
}

// A positive integer (a bool counts as 0 or 1).
std::optional<int64_t> positive(Machine& m, std::optional<Value> v) {
  if (!v) return std::nullopt;
  std::optional<BigInt> n = value_to_bigint(m.heap, *v);
  // The range test comes before to_int64(), which is then only asked for numbers that fit. Zero,
  // negative and oversized numbers end up like an omitted argument.
  if (!n || !n->fits_int64() || n->to_int64() <= 0) return std::nullopt;
  return n->to_int64();
}

// The frame's bytes are copied once, as their base64 text, before any pacing wait. The texts
// of earlier frames are kept for reuse: a fresh megabyte per frame costs more in page faults
// than its encoding.
struct Frame {
  std::string data;  // base64
  int64_t width = 0;
  int64_t height = 0;
  // Used only to choose a default format; the message does not carry it. Zero means the bytes are
  // too few for one channel at the given size.
  int64_t channels = 0;
};

// One pool per thread, so it needs no lock. give_back() keeps it at four texts or fewer.
thread_local std::vector<std::string> spare_texts;

std::string take_text() {
  if (spare_texts.empty()) return {};
  std::string text = std::move(spare_texts.back());
  spare_texts.pop_back();
  // Only the characters go; the buffer normally stays with the string, which is what makes the
  // reuse worthwhile.
  text.clear();
  return text;
}

// Taken by value, so callers move their text in; when four are already kept, this one is simply
// freed on return.
void give_back(std::string text) {
  if (spare_texts.size() < 4) spare_texts.push_back(std::move(text));
}

// Works on any object that answers `shape`, `dtype` and `tobytes()`, without asking for its type.
// Each value obtained here is released on the failing paths as well as on the good one.
HostResult<Frame> array_frame(Machine& m, Value frame, const std::string& label) {
  VmResult<Value> shape = get_attr(m, frame, "shape");
  if (!shape) {
    // The message is built first because it quotes the error that the next statement discards.
    std::string why = cat(label, ".show() 要的是 numpy 数组或 bytes（", shape.error().kind, ": ", shape.error().message, "）");
    discard_pyerr(m, shape.error());
    return fail(std::move(why));
  }
  std::vector<int64_t> dims;
  bool sequence = false;
  if (shape->is_handle()) {
    SeqItems items = nullptr;
    if (const ListObject* l = heap_get<ListObject>(m.heap, *shape)) items = &l->items;
    if (const TupleObject* t = heap_get<TupleObject>(m.heap, *shape)) items = &t->items;
    if (items) {
      sequence = true;
      for (Value item : *items) {
        if (!item.is_bool() && !item.is_small_int() && !value_to_bigint(m.heap, item)) continue;
        std::optional<BigInt> n = value_to_bigint(m.heap, item);
        if (n && n->fits_int64()) dims.push_back(n->to_int64());
      }
    }
  }
  // `dims` holds plain integers by now, so the shape can be released once here, ahead of the check
  // that may return.
  value_decref(m.heap, *shape);
  if (!sequence || dims.size() < 2) return fail(cat(label, ".show()：画面的 shape 要是 (高, 宽[, 通道])"));

  VmResult<Value> dtype = get_attr(m, frame, "dtype");
  // A missing dtype is no obstacle: the error is dropped and the frame accepted. Only a dtype
  // whose text differs from "uint8" is refused.
  if (dtype) {
    const std::string text = value_str(m.heap, *dtype);
    value_decref(m.heap, *dtype);
    if (text != "uint8") return fail(cat(label, ".show()：画面要是 uint8（现在是 ", text, "）"));
  } else {
    discard_pyerr(m, dtype.error());
  }

  VmResult<Value> raw = call_method(m, frame, "tobytes", {});
  if (!raw) return fail(script_error_text(raw.error()));
  // `data` points into `raw`, which is why `raw` is released only after the base64 text has been
  // made.
  const std::vector<uint8_t>* data = bytes_of(m, *raw);
  if (!data) {
    value_decref(m.heap, *raw);
    return fail(cat(label, ".show()：tobytes() 要返回 bytes"));
  }
  Frame out;
  out.data = take_text();
  append_base64(out.data, *data);
  value_decref(m.heap, *raw);
  // Rows come first: shape (480, 640, 3) gives height 480, width 640 and 3 channels, while (480,
  // 640) counts as one channel.
  out.height = dims[0];
  out.width = dims[1];
  out.channels = dims.size() >= 3 ? dims[2] : 1;
  return out;
}

// A frame is a megabyte of base64 that needs no escaping: on a pipe the line is written as
// built, rather than through a JSON document that would copy and scan it again.
void send_video_frame(HostLink& link, const std::string& form, const std::string& control, Frame& frame,
                      const std::string& format) {
  const auto* writer = std::get_if<HostWriterSink>(&link.sink);
  if (!writer) {
    Json message = Json::object();
    message["kind"] = "video";
    message["form"] = form;
    message["object"] = control;
    message["w"] = frame.width;
    message["h"] = frame.height;
    message["format"] = format;
    // On this path the text leaves with the message and does not return to the pool.
    message["data"] = std::move(frame.data);
    send_host_message(link, std::move(message));
    return;
  }
  std::string line = take_text();
  // The form, control and format names go through the JSON writer for quoting and escaping; only
  // the base64 text is appended raw.
  line += cat(R"({"kind":"video","form":)", compact_json(Json(form)), R"(,"object":)", compact_json(Json(control)),
              R"(,"w":)", frame.width, R"(,"h":)", frame.height, R"(,"format":)", compact_json(Json(format)),
              R"(,"data":")");
  line += frame.data;
  line += "\"}\n";
  (void)platform_stdio::write_all(writer->fd, line);
  // Both buffers go back, so the next frame on this thread can take one for its data and one for
  // its line.
  give_back(std::move(line));
  give_back(std::move(frame.data));
}

}  // namespace

// An empty optional tells the caller that this call is not a show() on a Video control; a handled
// call gives None or an error.
HostResult<std::optional<Value>> video_show_call(HostSession& s, Machine& m, const HostPath& path,
                                                 const std::string& method, const std::vector<Value>& args,
                                                 const std::vector<ValueKeyword>& kwargs) {
  if (method != "show" || path.size() != 2 || !is_video_control(s, path[0], path[1])) return std::optional<Value>();
  const std::string& form = path[0];
  const std::string& control = path[1];
  const std::string label = cat(form, ".", control);

  // The order fixes the slot numbers used below: 0 frame, 1 format, 2 width, 3 height.
  static const char* const kNames[] = {"frame", "format", "width", "height"};
  if (args.size() > 4) return fail(cat("show() takes 4 positional arguments but ", args.size(), " were given"));
  std::optional<Value> slots[4];
  for (size_t i = 0; i < args.size(); ++i) slots[i] = args[i];
  for (const ValueKeyword& k : kwargs) {
    size_t i = 0;
    while (i < 4 && k.name != kNames[i]) ++i;
    if (i == 4) return fail(cat("show() got an unexpected keyword argument '", k.name, "'"));
    slots[i] = k.value;
  }
  if (!slots[0]) return fail(std::string("show() missing required argument: 'frame'"));
  // An explicit None reads as omitted, so show(data, None, 640, 480) still gets the default
  // format.
  auto given = [&](int i) { return slots[i] && !slots[i]->is_none() ? slots[i] : std::nullopt; };

  Frame frame;
  if (const std::vector<uint8_t>* data = bytes_of(m, *slots[0])) {
    std::optional<int64_t> width = positive(m, given(2));
    std::optional<int64_t> height = positive(m, given(3));
    if (!width || !height) return fail(cat(label, ".show(bytes) 要给 width 和 height"));
    frame.width = *width;
    frame.height = *height;
    // Sizes beyond the data give no channel, without the product overflowing.
    const uint64_t w = static_cast<uint64_t>(*width);
    const uint64_t h = static_cast<uint64_t>(*height);
    // With 921600 bytes at 640x480, 921600 / 480 = 1920 is at least 640, so the result is 921600 /
    // 307200 = 3. With 1000 bytes at 500x10, 500 exceeds 100 and the result is 0.
    frame.channels = w > data->size() / h ? 0 : static_cast<int64_t>(data->size() / (w * h));
    frame.data = take_text();
    append_base64(frame.data, *data);
  } else {
    // An array states its own size, so width and height arguments are not looked at here.
    frame = VESK_TRY(array_frame(m, *slots[0], label));
  }

  std::string format;
  if (std::optional<Value> f = given(1)) {
    const StrObject* text = f->is_handle() ? heap_get<StrObject>(m.heap, *f) : nullptr;
    if (!text) return fail(std::string("format 要是文字"));
    format = vesk_pal::ascii_lower(text->text);
    // Four bytes a pixel cannot be plain bgr, so the name is corrected to match the data; other
    // names pass through lowercased.
    if (format == "bgr" && frame.channels == 4) format = "bgra";
  } else {
    format = frame.channels == 4 ? "bgra" : frame.channels == 1 ? "gray" : "bgr";
  }

  // Pacing: the state is not held across the sleep, so other tasks may show frames meanwhile.
  const uint64_t now = machine_clock(m).now_ns();
  // If the last frame was due at 100 ms and it is now 105 ms, this one is due at about 116.67 ms
  // and waits 11.67 ms. After a longer gap it is due at once, and no missed time is made up.
  uint64_t due = now;
  if (auto it = s.video_states.find({form, control}); it != s.video_states.end() && it->second.last_frame_ns) {
    const uint64_t next = *it->second.last_frame_ns + kFrameSpacingNs;
    if (next > now) due = next;
  }
  if (due > now)
    if (VmResult<void> slept = vm_sleep(m, static_cast<double>(due - now) / 1e9); !slept)
      return fail(script_error_text(slept.error()));
  // The due time is stored, not the time of waking, so a late wake-up does not push every later
  // frame back. The entry is looked up again because the map may have changed during the sleep. A
  // failed sleep returns earlier and leaves the old time in place.
  s.video_states[{form, control}].last_frame_ns = due;

  // `false` adds no publish command, so an empty queue sends no message at all.
  flush_video_overlay(s, form, control, false);
  send_video_frame(*s.link, form, control, frame, format);
  return std::optional<Value>(Value::none());
}

}  // namespace vorara_max
