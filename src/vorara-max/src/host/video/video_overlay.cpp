// The overlay of a Video control: drawing calls queue text commands, update() sends them in
// one "video_overlay" message that the control draws over its frames.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/host_objects.h"
#include "host/object_helpers.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/host_value_json.h"

namespace vorara_max {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// An empty `fallback` marks a required parameter. `name` is not owned and has to outlive the list;
// the tables below use string literals.
struct Param {
  const char* name;
  std::optional<HostValue> fallback;
};

HostValue text(const char* s) { return HostValue{std::string(s)}; }
HostValue integer(int64_t n) { return HostValue{BigInt(n)}; }

// The parameters of each overlay method with their defaults (none: required).
std::optional<std::vector<Param>> overlay_params(const std::string& method) {
  // The order of each list fixes the argument indices that overlay_commands() reads: the colour is
  // a[4] for a line but a[3] for a circle. Moving or inserting a parameter means changing the
  // digits there too.
  const std::optional<HostValue> required;
  if (method == "line")
    return std::vector<Param>{{"x1", required}, {"y1", required}, {"x2", required}, {"y2", required},
                              {"color", text("#00FF00")}, {"width", integer(2)}};
  if (method == "rect")
    return std::vector<Param>{{"x", required}, {"y", required}, {"w", required}, {"h", required},
                              {"color", text("#00FF00")}, {"width", integer(2)}, {"fill", HostValue{false}}};
  if (method == "circle")
    return std::vector<Param>{{"x", required}, {"y", required}, {"r", required},
                              {"color", text("#00FF00")}, {"width", integer(2)}, {"fill", HostValue{false}}};
  if (method == "text")
    return std::vector<Param>{{"x", required}, {"y", required}, {"text", required}, {"size", integer(16)},
                              {"color", text("white")}};
  if (method == "polyline")
    return std::vector<Param>{{"points", required}, {"color", text("#00FF00")}, {"width", integer(2)},
                              {"closed", HostValue{false}}};
  if (method == "skeleton")
    return std::vector<Param>{{"points", required},       {"connections", required}, {"line_color", text("#00DCFF")},
                              {"point_color", text("#28FF46")}, {"width", integer(2)},     {"radius", integer(4)}};
  // An empty list is a known method without parameters, so bind_overlay_args() refuses any
  // argument to it; nullopt below means there is no such method.
  if (method == "clear" || method == "update") return std::vector<Param>{};
  return std::nullopt;
}

// On success the result has exactly one value per parameter, in declared order, whether it came by
// position, by keyword or from the default. overlay_commands() indexes it without checking the
// size and relies on this.
HostResult<std::vector<HostValue>> bind_overlay_args(const std::string& method, const std::vector<Param>& params,
                                                     const std::vector<HostValue>& args,
                                                     const std::vector<HostKeyword>& kwargs) {
  if (args.size() > params.size())
    return fail(cat(method, "() takes ", params.size(), " positional arguments but ", args.size(), " were given"));
  std::vector<std::optional<HostValue>> slots(params.size());
  for (size_t i = 0; i < args.size(); ++i) slots[i] = args[i];
  for (const HostKeyword& k : kwargs) {
    size_t i = 0;
    while (i < params.size() && k.name != params[i].name) ++i;
    if (i == params.size()) return fail(cat(method, "() got an unexpected keyword argument '", k.name, "'"));
    slots[i] = k.value;
  }
  std::vector<HostValue> out;
  for (size_t i = 0; i < params.size(); ++i) {
    // Defaults fill only the slots that are still empty; a slot empty even after that belongs to a
    // required parameter.
    if (!slots[i]) slots[i] = params[i].fallback;
    if (!slots[i]) return fail(cat(method, "() missing required argument: '", params[i].name, "'"));
    out.push_back(std::move(*slots[i]));
  }
  return out;
}

// A command's fields are separated by spaces, so a colour has to be one word: "rgb(1, 2, 3)"
// becomes "rgb(1,2,3)".
std::string without_spaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return vesk_pal::ascii_lower(a) == vesk_pal::ascii_lower(b);
}

// Converts as Python's float() does for bools, integers, floats and plain decimal text. Anything
// else fails with a message that shows the value.
HostResult<double> to_double(const HostValue& v) {
  if (const bool* b = std::get_if<bool>(&v.v)) return *b ? 1.0 : 0.0;
  if (const BigInt* i = std::get_if<BigInt>(&v.v)) return mpz_get_d(i->raw());
  if (const double* d = std::get_if<double>(&v.v)) return *d;
  if (const std::string* s = std::get_if<std::string>(&v.v)) {
    const std::string_view t = vesk_pal::trim(*s);
    // The sign is set aside only for checking the form: "-inf" is compared as "inf" and gets its
    // sign back from `sign`, while ordinary digits are later parsed from `t` with the sign still
    // on.
    const std::string_view body = !t.empty() && (t[0] == '+' || t[0] == '-') ? t.substr(1) : t;
    const double sign = !t.empty() && t[0] == '-' ? -1.0 : 1.0;
    if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) return sign * HUGE_VAL;
    if (ascii_iequals(body, "nan")) return std::copysign(NAN, sign);
    // Decimal digits, an optional fraction and exponent: no hex, no words.
    bool digits = false;
    size_t i = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, digits = true;
    if (i < body.size() && body[i] == '.') {
      ++i;
      while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, digits = true;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
    bool ok = digits;
    if (ok && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      ++i;
      if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
      const size_t start = i;
      while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i;
      // An exponent mark needs digits of its own, so "1e" and "1e+" are refused.
      ok = i > start;
    }
    // The whole text has to be used up. For " -1.5e3 " the body is "1.5e3", `i` ends at 5, its
    // size, and strtod reads "-1.5e3" as -1500; "12px" stops at 2 and fails.
    if (ok && i == body.size()) {
      // strtod needs a terminated string, which a view into the trimmed text does not promise.
      const std::string copy(t);
      return std::strtod(copy.c_str(), nullptr);
    }
    return fail(cat("could not convert string to float: '", *s, "'"));
  }
  auto json = host_value_to_json(v);
  const std::string shown = json ? compact_json(*json) : std::string("?");
  return fail(cat("float() argument must be a string or a real number, not '", shown, "'"));
}

HostResult<std::string> number(const HostValue& v) { return overlay_number_text(VESK_TRY(to_double(v))); }

// Follows Python's truth rules: None, false, zero and empty texts or containers are false, and the
// rest is true, including the text "0" and NaN. The last branch calls empty(), so a new
// alternative of the variant without that method has to get a branch of its own.
bool truthy(const HostValue& v) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, HostValue::None>) return false;
        else if constexpr (std::is_same_v<T, bool>) return x;
        else if constexpr (std::is_same_v<T, BigInt>) return !x.is_zero();
        else if constexpr (std::is_same_v<T, double>) return x != 0.0;
        else if constexpr (std::is_same_v<T, HostValue::Host>) return true;
        else if constexpr (std::is_same_v<T, HostValue::Bytes>) return !x.data.empty();
        else return !x.empty();
      },
      v.v);
}

std::string flag(const HostValue& v) { return truthy(v) ? "1" : "0"; }

// Text is used as it stands apart from its spaces, a list of three or more numbers becomes a hex
// colour, and other values fall through to their compact JSON.
HostResult<std::string> color(const HostValue& v) {
  if (const std::string* s = std::get_if<std::string>(&v.v)) return without_spaces(*s);
  if (const HostList* items = std::get_if<HostList>(&v.v); items && items->size() >= 3) {
    // The fourth component is alpha and stays opaque when the list has only three items; items
    // after the fourth are ignored.
    std::array<unsigned, 4> c{0, 0, 0, 0xFF};
    bool numbers = true;
    for (size_t i = 0; i < 4 && i < items->size(); ++i) {
      const HostValue& item = (*items)[i];
      if (!std::holds_alternative<bool>(item.v) && !std::holds_alternative<BigInt>(item.v) &&
          !std::holds_alternative<double>(item.v)) {
        // A list with a non-number among its first four items is not an error here; it takes the
        // JSON route at the end.
        numbers = false;
        break;
      }
      double d = VESK_TRY(to_double(item));
      int64_t n = 0;
      // Converting a NaN or an out-of-range double to int64_t is undefined in C++, so those cases
      // are settled before the cast.
      if (std::isnan(d)) n = 0;
      else if (d >= 9.2233720368547758e18) n = INT64_MAX;
      else if (d <= -9.2233720368547758e18) n = INT64_MIN;
      else n = static_cast<int64_t>(d);
      // Only the low eight bits are kept, so components wrap and are not clamped: 256 gives 0 and
      // -1 gives 255.
      c[i] = static_cast<unsigned>(static_cast<uint64_t>(n) & 0xFF);
    }
    if (numbers) {
      char buf[16];
      // Alpha is written first: (255, 128, 0) becomes "#FFFF8000". The nine characters and the
      // terminator fit in the buffer.
      std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c[3], c[0], c[1], c[2]);
      return std::string(buf);
    }
  }
  return without_spaces(compact_json(VESK_TRY(host_value_to_json(v))));
}

// Coordinates are kept as finished command text, so a point shared by several skeleton lines is
// formatted once.
struct Point {
  std::string x, y;
};

// One bad point fails the whole call. Items of a point after the second are ignored, and an empty
// list gives no points.
HostResult<std::vector<Point>> points_of(const HostValue& v) {
  const HostList* items = std::get_if<HostList>(&v.v);
  if (!items) return fail(std::string("points 要是点的列表"));
  std::vector<Point> out;
  for (const HostValue& item : *items) {
    const HostList* pair = std::get_if<HostList>(&item.v);
    if (!pair || pair->size() < 2) return fail(std::string("每个点要是 (x, y)"));
    std::string x = VESK_TRY(number((*pair)[0]));
    std::string y = VESK_TRY(number((*pair)[1]));
    out.push_back(Point{std::move(x), std::move(y)});
  }
  return out;
}

// Truncates toward zero, with negatives and NaN giving 0. Values near or above the 64-bit limit
// become SIZE_MAX, which the caller's range check then rejects; casting them directly would be
// undefined.
size_t index_of(double d) {
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= 1.8e19) return SIZE_MAX;
  return static_cast<size_t>(d);
}

// `head` followed by the texts of the arguments `fields` names, each after a space: pairs of
// a kind (n number, c colour, f flag) and an argument index, "n0c4" being a[0] as a number and
// then a[4] as a colour.
HostResult<std::string> command_text(std::string_view head, const std::vector<HostValue>& a,
                                     std::string_view fields) {
  std::string out(head);
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    // The index is a single digit, so a field string can reach only a[0] to a[9].
    const HostValue& v = a[static_cast<size_t>(fields[i + 1] - '0')];
    std::string text;
    if (fields[i] == 'n') text = VESK_TRY(number(v));
    else if (fields[i] == 'c') text = VESK_TRY(color(v));
    else text = flag(v);
    out += ' ';
    out += text;
  }
  return out;
}

// The commands of one drawing call, from its bound arguments.
HostResult<std::vector<std::string>> overlay_commands(const std::string& method, const std::vector<HostValue>& a) {
  using Out = std::vector<std::string>;
  if (method == "line" || method == "rect" || method == "circle") {
    const std::string_view fields = method == "line"   ? "n0n1n2n3c4n5"
                                    : method == "rect" ? "n0n1n2n3c4n5f6"
                                                       : "n0n1n2c3n4f5";
    std::string command = VESK_TRY(command_text(method, a, fields));
    return Out{std::move(command)};
  }
  if (method == "text") {
    std::string body = VESK_TRY(host_value_to_text(a[2]));
    // Commands are later joined with newlines, so a newline inside the text would start a new
    // command.
    std::replace(body.begin(), body.end(), '\n', ' ');
    std::string command = VESK_TRY(command_text("text", a, "n0n1n3c4"));
    // The body goes last because it may contain spaces: text(10, 20, "hi there") becomes "text 10
    // 20 16 white hi there", although the text is the third argument.
    return Out{cat(command, " ", body)};
  }
  if (method == "polyline") {
    std::vector<Point> points = VESK_TRY(points_of(a[0]));
    std::string command = VESK_TRY(command_text("poly", a, "c1n2f3"));
    // The fixed fields come first and the point list, whose length varies, follows: polyline([(0,
    // 0), (5, 5)]) becomes "poly #00FF00 2 0 0 0 5 5".
    for (const Point& p : points) command += cat(" ", p.x, " ", p.y);
    return Out{std::move(command)};
  }
  // There is no skeleton command: the call expands into one line per usable connection, followed
  // by one circle per point.
  if (method == "skeleton") {
    std::vector<Point> points = VESK_TRY(points_of(a[0]));
    const std::string line_color = VESK_TRY(color(a[2]));
    const std::string point_color = VESK_TRY(color(a[3]));
    const std::string width = VESK_TRY(number(a[4]));
    const std::string radius = VESK_TRY(number(a[5]));
    Out out;
    // Connections that are not a list give no lines, but the points are still drawn.
    if (const HostList* connections = std::get_if<HostList>(&a[1].v)) {
      for (const HostValue& c : *connections) {
        const HostList* pair = std::get_if<HostList>(&c.v);
        if (!pair) continue;
        if (pair->size() < 2) return fail(std::string("connections 要是 (a, b) 的列表"));
        const size_t from = index_of(VESK_TRY(to_double((*pair)[0])));
        const size_t to = index_of(VESK_TRY(to_double((*pair)[1])));
        // A connection to a point that does not exist is skipped without an error: with three
        // points, (0, 5) draws nothing.
        if (from >= points.size() || to >= points.size()) continue;
        out.push_back(cat("line ", points[from].x, " ", points[from].y, " ", points[to].x, " ", points[to].y, " ",
                          line_color, " ", width));
      }
    }
    // The closing "1 1" stands where the circle method puts width and fill, so the points are
    // filled.
    for (const Point& p : points) out.push_back(cat("circle ", p.x, " ", p.y, " ", radius, " ", point_color, " 1 1"));
    return out;
  }
  if (method == "clear") return Out{"clear"};
  return Out{};
}

}  // namespace

std::string overlay_number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[32];
  // %g keeps six significant digits and drops trailing zeros: 640.0 gives "640", 0.5 gives "0.5"
  // and 1234567 gives "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

// Looks among the open forms on each call, so a control of a form that is no longer there answers
// false.
bool is_video_control(const HostSession& s, const std::string& form, const std::string& control) {
  auto it = s.open_forms.find(form);
  if (it == s.open_forms.end()) return false;
  std::optional<std::string> type = control_type(*it->second, control);
  return type && *type == "Video";
}

void flush_video_overlay(HostSession& s, const std::string& form, const std::string& control, bool publish) {
  std::vector<std::string> commands = std::move(s.video_states[{form, control}].pending);
  // A moved-from vector is valid but its contents are unspecified; clearing it makes sure that no
  // command is sent twice.
  s.video_states[{form, control}].pending.clear();
  // Added after the drained commands, so it is always the last line, and update() sends a message
  // even when nothing was queued.
  if (publish) commands.push_back("publish");
  if (commands.empty()) return;
  // One text of lines: the runtime reads the commands as "\n"-separated lines.
  Json message = Json::object();
  message["kind"] = "video_overlay";
  message["form"] = form;
  message["object"] = control;
  message["commands"] = vesk_pal::join(commands, "\n");
  send_host_message(*s.link, std::move(message));
}

HostResult<void> video_overlay_method(HostSession& s, const std::string& form, const std::string& control,
                                      const std::string& method, const std::vector<HostValue>& args,
                                      const std::vector<HostKeyword>& kwargs) {
  // Dealt with before the parameter lookup, since overlay_params() does not know this name and
  // would report a missing attribute.
  if (method == "normalized") {
    // The attribute's write: the flag and its command.
    const bool on = !args.empty() && truthy(args[0]);
    VideoState& state = s.video_states[{form, control}];
    state.normalized = on;
    state.pending.push_back(on ? "norm true" : "norm false");
    return {};
  }
  std::optional<std::vector<Param>> params = overlay_params(method);
  if (!params) return fail(cat("'_VideoOverlay' object has no attribute '", method, "'"));
  // Arguments are bound before update() is recognised, so update(1) fails without sending
  // anything.
  std::vector<HostValue> bound = VESK_TRY(bind_overlay_args(method, *params, args, kwargs));
  if (method == "update") {
    flush_video_overlay(s, form, control, true);
    return {};
  }
  // The full list is built before the queue is touched, so a call that fails partway, say on a
  // skeleton's bad connection, queues nothing.
  std::vector<std::string> commands = VESK_TRY(overlay_commands(method, bound));
  std::vector<std::string>& pending = s.video_states[{form, control}].pending;
  for (std::string& c : commands) pending.push_back(std::move(c));
  return {};
}

// nullopt means that the path is not the overlay of an open Video control, so the call is not
// handled here. Once the path matches, the answer is a value or an error.
std::optional<HostResult<HostValue>> video_overlay_call(HostSession& s, const HostPath& path, const std::string& method,
                                                        const std::vector<HostValue>& args,
                                                        const std::vector<HostKeyword>& kwargs) {
  if (path.size() != 3 || path[2] != "overlay" || !is_video_control(s, path[0], path[1])) return std::nullopt;
  // `normalized` is an attribute and not a method; without this test a script's call of it would
  // reach the branch that performs the write.
  if (method == "normalized") return HostResult<HostValue>(fail(cat("'_VideoOverlay' object has no attribute '", method, "'")));
  auto r = video_overlay_method(s, path[0], path[1], method, args, kwargs);
  if (!r) return HostResult<HostValue>(fail(std::move(r).error()));
  return HostResult<HostValue>(HostValue{});
}

}  // namespace vorara_max
