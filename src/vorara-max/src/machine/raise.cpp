// Raising and catching: native errors become exception objects, unwinding finds the nearest
// handler, the pending-exception marker carries script exceptions across native code, and the
// class tests that except clauses rely on.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/iter_fast.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

uint8_t resolve_builtin_class(std::string_view kind) {
  if (kind == "EnvironmentError" || kind == "IOError") kind = "OSError";
  if (auto index = builtin_exception_index(kind)) return *index;
  return *builtin_exception_index("RuntimeError");
}

bool is_pending_marker(const Machine& m, const PyErr& err) {
  return !m.pending_marker.empty() && err.kind.data() == m.pending_marker.data() &&
         err.kind.size() == m.pending_marker.size();
}

// Undoes \\ \' \" \n \r \t; any other escape makes the text unusable.
std::optional<std::string> unescape_quoted(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    switch (body[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case '\'':
        out.push_back('\'');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The text an exception leaving the outermost frame is reported with: what str() of it gives,
// through the class's or its arguments' own __str__. Only here, where nothing can catch it any
// more, may script code run for the report; if that fails, the native text stands.
std::string uncaught_text(Machine& m, Value exc) {
  if (!needs_special_text(m, exc)) return object_str(m, exc);
  VmResult<std::string> text = value_text_special(m, machine_object_calls(m), exc, false);
  if (m.has_pending_exception) {
    m.has_pending_exception = false;
    value_decref(m.heap, m.pending_exception);
    m.pending_exception = Value::none();
  }
  return text ? std::move(*text) : object_str(m, exc);
}

}  // namespace

void take_os_error_fields(Heap& heap, ExceptionRecord& rec) {
  static const uint8_t os_error = *builtin_exception_index("OSError");
  const size_t n = rec.args.size();
  if (n < 2 || n > 5 || !exc_is_subclass(rec.exc_index, os_error)) return;
  const auto field = [&](const char* name, Value v) {
    incref(heap, v);
    rec.attrs.emplace_back(name, v);
  };
  field("errno", rec.args[0]);
  field("strerror", rec.args[1]);
  if (n < 3 || rec.args[2].is_none()) return;
  field("filename", rec.args[2]);
  if (n == 5 && !rec.args[4].is_none()) field("filename2", rec.args[4]);
  for (size_t i = 2; i < n; ++i) value_decref(heap, rec.args[i]);
  rec.args.resize(2);
}

uint8_t os_error_class_for(uint8_t index, std::span<const Value> args) {
  static const uint8_t os_error = *builtin_exception_index("OSError");
  if (index != os_error || args.size() < 2 || args.size() > 5 || !args[0].is_small_int()) return index;
  // The numbers of the errno module: the C runtime's, the socket errors at their Winsock values.
  static const std::pair<int64_t, std::string_view> kByErrno[] = {
      {11, "BlockingIOError"},         {10035, "BlockingIOError"},       {10036, "BlockingIOError"},
      {10037, "BlockingIOError"},      {32, "BrokenPipeError"},          {10058, "BrokenPipeError"},
      {10, "ChildProcessError"},       {10053, "ConnectionAbortedError"}, {10061, "ConnectionRefusedError"},
      {10054, "ConnectionResetError"}, {17, "FileExistsError"},          {2, "FileNotFoundError"},
      {21, "IsADirectoryError"},       {20, "NotADirectoryError"},       {4, "InterruptedError"},
      {13, "PermissionError"},         {1, "PermissionError"},           {3, "ProcessLookupError"},
      {10060, "TimeoutError"},
  };
  const int64_t code = args[0].as_small_int();
  for (const auto& [number, name] : kByErrno)
    if (number == code)
      if (std::optional<uint8_t> sub = builtin_exception_index(name)) return *sub;
  return index;
}

Value new_builtin_exception(Machine& m, uint8_t index, std::vector<Value> args) {
  auto record = std::make_unique<ExceptionRecord>();
  record->args = std::move(args);
  record->exc_index = index;
  take_os_error_fields(m.heap, *record);
  return heap_alloc(m.heap, ExceptionObject{std::move(record)});
}

namespace {

// Reads back the repr of a key that is None, a bool, a float or a tuple (of those, ints and
// strs), so that a native KeyError carries the key itself, as CPython's does; none when the
// text is anything else. A value built on the way is released when the whole text does not
// read.
class KeyReprReader {
 public:
  KeyReprReader(Machine& m, std::string_view text) : m_(m), text_(text) {}

  std::optional<Value> key() {
    std::optional<Value> v = value();
    if (v && pos_ != text_.size()) {
      value_decref(m_.heap, *v);
      return std::nullopt;
    }
    return v;
  }

 private:
  bool take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<Value> value() {
    if (pos_ >= text_.size() || ++depth_ > 64) return std::nullopt;
    std::optional<Value> out;
    const char c = text_[pos_];
    if (c == '(') {
      out = items();
    } else if (c == '\'' || c == '"') {
      const size_t start = pos_++;
      while (pos_ < text_.size() && text_[pos_] != c) pos_ += text_[pos_] == '\\' ? 2 : 1;
      if (pos_ < text_.size()) {
        if (auto t = unescape_quoted(text_.substr(start + 1, pos_ - start - 1)))
          out = heap_new_str(m_.heap, std::move(*t));
        ++pos_;
      }
    } else if (take("None")) {
      out = Value::none();
    } else if (take("True")) {
      out = Value::from_bool(true);
    } else if (take("False")) {
      out = Value::from_bool(false);
    } else {
      out = number();
    }
    --depth_;
    return out;
  }

  // "()", "(x,)" or "(x, y, ...)".
  std::optional<Value> items() {
    ++pos_;  // "("
    std::vector<Value> items;
    bool closed = take(")");
    while (!closed) {
      std::optional<Value> item = value();
      if (item) items.push_back(*item);
      const bool single = items.size() == 1;
      bool ok = item.has_value();
      if (ok && take(")")) {
        ok = !single;
        closed = true;
      } else if (ok && take(",")) {
        closed = take(")");
        ok = closed ? single : take(" ");
      } else {
        ok = false;
      }
      if (!ok) {
        for (Value v : items) value_decref(m_.heap, v);
        return std::nullopt;
      }
    }
    return heap_new_tuple(m_.heap, std::move(items));
  }

  std::optional<Value> number() {
    const size_t start = pos_;
    take("-");
    if (take("inf")) return Value::from_double(text_[start] == '-' ? -HUGE_VAL : HUGE_VAL);
    if (pos_ == start && take("nan")) return Value::from_double(NAN);
    // Digits, a point, an exponent and its sign: strtod decides whether they make a number.
    const auto number_char = [&](size_t i) {
      const char ch = text_[i];
      if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == 'e') return true;
      return (ch == '-' || ch == '+') && i > start && text_[i - 1] == 'e';
    };
    bool is_float = false;
    for (; pos_ < text_.size() && number_char(pos_); ++pos_)
      is_float = is_float || !std::isdigit(static_cast<unsigned char>(text_[pos_]));
    const std::string digits(text_.substr(start, pos_ - start));
    if (digits.empty() || digits == "-") return std::nullopt;
    if (is_float) {
      char* end = nullptr;
      const double d = std::strtod(digits.c_str(), &end);
      if (end != digits.c_str() + digits.size()) return std::nullopt;
      return Value::from_double(d);
    }
    BigInt n;
    if (mpz_set_str(n.raw(), digits.c_str(), 10) != 0) return std::nullopt;
    return bigint_to_value(m_.heap, std::move(n));
  }

  Machine& m_;
  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Value key_error_argument(Machine& m, std::string_view message) {
  std::string_view digits = message;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    BigInt n;
    std::string text(message[0] == '+' ? message.substr(1) : message);
    mpz_set_str(n.raw(), text.c_str(), 10);
    return bigint_to_value(m.heap, std::move(n));
  }
  if (message.size() >= 2 && (message[0] == '\'' || message[0] == '"') &&
      message.back() == message[0]) {
    if (auto text = unescape_quoted(message.substr(1, message.size() - 2)))
      return heap_new_str(m.heap, std::move(*text));
  }
  if (std::optional<Value> key = KeyReprReader(m, message).key()) return *key;
  return heap_new_str(m.heap, std::string(message));
}

PyErr missing_key_error(Machine& m, const PyErr& lookup, Value key) {
  discard_pyerr(m, lookup);
  std::string text;
  if (needs_special_text(m, key)) {
    VmResult<std::string> special = value_text_special(m, machine_object_calls(m), key, true);
    if (special) text = std::move(*special);
    else discard_pyerr(m, special.error());
  }
  if (text.empty()) text = value_repr(m.heap, key);
  incref(m.heap, key);
  const Value exc = new_builtin_exception(m, *builtin_exception_index("KeyError"), {key});
  return raise_prepared(m, exc, "KeyError", std::move(text));
}

namespace {

bool save_is_live(const Machine& m, const Machine::HandledSave& s) {
  if (s.depth > m.frames.size()) return false;
  const CallFrame& f = m.frames[s.depth - 1];
  return f.code == s.code && f.locals_start == s.locals_start;
}

bool save_of_top_frame(const Machine& m) {
  return !m.handled_saves.empty() && m.handled_saves.back().depth == m.frames.size() &&
         save_is_live(m, m.handled_saves.back());
}

// The innermost running block ends: the exception it replaced is the handled one again.
void restore_last_save(Machine& m) {
  if (m.handled_exception) value_decref(m.heap, *m.handled_exception);
  m.handled_exception = m.handled_saves.back().previous;
  m.handled_saves.pop_back();
}

struct BlockRange {
  uint64_t begin;
  uint64_t end;
};

// The code of the block a handler starts: its try statement's handler code, which the
// compiler places right after the try's own jump over it, so that jump's target is the end of
// the block (nothing else enters that code but a delivery to the handler). Code laid out
// otherwise keeps its block while its frame goes on after the handler's start.
BlockRange block_of_handler(const CallFrame& f, uint64_t handler_pc) {
  constexpr uint8_t kJump = static_cast<uint8_t>(vorara::Op::JUMP);
  const DecodedCode& code = *f.code;
  if (handler_pc >= 3 && handler_pc <= code.length()) {
    const DecodedInstruction& before = code.at[handler_pc - 3];
    if (before.length == 3 && before.opcode == kJump) {
      const auto disp = static_cast<int16_t>(uint16_t(before.operand[0] | before.operand[1] << 8));
      if (disp > 0) return {handler_pc, handler_pc + uint64_t(disp)};
    }
  }
  return {handler_pc, UINT64_MAX};
}

// The exception the innermost handler caught (one reference passes in) becomes the handled
// one. The blocks of the catching frame that do not hold its handler inside them have ended
// (the frame left them, or this exception did; a block whose own handler catches again was
// left before, as in a loop) and give back what they replaced first.
void note_handled_exception(Machine& m, Value exc) {
  drop_finished_handlers(m);
  const CallFrame& f = m.frames.back();
  while (save_of_top_frame(m) &&
         !(m.handled_saves.back().begin < f.pc && f.pc < m.handled_saves.back().end))
    restore_last_save(m);
  const BlockRange block = block_of_handler(f, f.pc);
  m.handled_saves.push_back({m.frames.size(), f.code, f.locals_start, block.begin, block.end, m.handled_exception});
  m.handled_exception = exc;
}

// The top frame leaves the machine while its blocks run (an exception passes out of it).
void end_frame_handlers(Machine& m) {
  while (save_of_top_frame(m)) restore_last_save(m);
}

}  // namespace

void drop_finished_handlers(Machine& m) {
  std::vector<Machine::HandledSave>& saves = m.handled_saves;
  while (!saves.empty() && !save_is_live(m, saves.back())) restore_last_save(m);
}

const std::optional<Value>& current_handled_exception(Machine& m) {
  std::vector<Machine::HandledSave>& saves = m.handled_saves;
  for (drop_finished_handlers(m); !saves.empty(); drop_finished_handlers(m)) {
    // Every frame that is not running an instruction of its own stands just past the call it
    // waits in, and so does the top frame while native code (this read) runs for it.
    const Machine::HandledSave& s = saves.back();
    const uint64_t pc = m.frames[s.depth - 1].pc;
    if (s.begin < pc && pc <= s.end) break;
    restore_last_save(m);
  }
  return m.handled_exception;
}

void suspend_blocks_above(Machine& m, size_t base_frames, std::vector<SuspendedHandler>& out) {
  drop_finished_handlers(m);
  std::vector<Machine::HandledSave>& saves = m.handled_saves;
  size_t first = saves.size();
  while (first > 0 && saves[first - 1].depth > base_frames) --first;
  if (first == saves.size()) return;
  // Each block keeps the exception it handles: the one the next block replaced, and for the
  // innermost the handled one; what stays gets back what the outermost replaced.
  for (size_t i = first; i < saves.size(); ++i)
    out.push_back({saves[i].depth - base_frames - 1, saves[i].begin, saves[i].end,
                   i + 1 < saves.size() ? saves[i + 1].previous : m.handled_exception});
  m.handled_exception = saves[first].previous;
  saves.resize(first);
}

void resume_blocks_above(Machine& m, size_t base_frames, std::vector<SuspendedHandler>& blocks) {
  for (SuspendedHandler& h : blocks) {
    const size_t depth = base_frames + 1 + h.frame;
    if (depth > m.frames.size()) {  // its frame did not come back: nothing to give back to
      if (h.exception) value_decref(m.heap, *h.exception);
      continue;
    }
    const CallFrame& f = m.frames[depth - 1];
    m.handled_saves.push_back({depth, f.code, f.locals_start, h.begin, h.end, m.handled_exception});
    m.handled_exception = h.exception;
  }
  blocks.clear();
}

void suspend_handlers(Machine& m, GeneratorState& st) {
  const size_t before = st.handling.size();
  suspend_blocks_above(m, m.frames.size() - 1, st.handling);
  if (st.handling.size() != before) st.blocks_held = 1;
}

void resume_blocks(Machine& m, GeneratorState& st) {
  st.blocks_held = 0;
  CallFrame& f = m.frames.back();
  if (!st.handlers.empty()) {
    f.handlers = std::move(st.handlers);
    st.handlers.clear();
    for (HandlerRecord& h : f.handlers) h.stack_height += f.locals_start;
  }
  resume_blocks_above(m, m.frames.size() - 1, st.handling);
}

namespace {

// A plain decimal of at most nine digits, without a sign (and, unless allowed, without a
// leading zero before other digits).
std::optional<int64_t> plain_decimal(std::string_view digits, bool leading_zeros = false) {
  if (digits.empty() || digits.size() > 9 || (!leading_zeros && digits.size() > 1 && digits[0] == '0') ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int64_t code = 0;
  for (char c : digits) code = code * 10 + (c - '0');
  return code;
}

// The text whose repr is exactly `quoted` (a path as an errno text shows it), if any.
std::optional<std::string> text_of_repr(std::string_view quoted) {
  if (quoted.size() < 2 || (quoted[0] != '\'' && quoted[0] != '"') || quoted.back() != quoted[0])
    return std::nullopt;
  std::optional<std::string> text = unescape_quoted(quoted.substr(1, quoted.size() - 2));
  if (!text || str_repr(*text) != quoted) return std::nullopt;
  return text;
}

// The positional fields of a native OSError whose text is an errno text, "[Errno {n}] {reason}"
// and optionally ": " and the repr of a path: (n, reason[, path]), which give the same text
// back; empty for any other text or class.
std::vector<Value> os_error_args(Machine& m, uint8_t index, std::string_view message) {
  static const uint8_t os_error = *builtin_exception_index("OSError");
  constexpr std::string_view kHead = "[Errno ";
  if (!exc_is_subclass(index, os_error) || !message.starts_with(kHead)) return {};
  const size_t close = message.find("] ", kHead.size());
  if (close == std::string_view::npos) return {};
  const std::string_view digits = message.substr(kHead.size(), close - kHead.size());
  const bool negative = digits.starts_with('-');
  const std::optional<int64_t> code = plain_decimal(negative ? digits.substr(1) : digits);
  if (!code) return {};
  std::string_view reason = message.substr(close + 2);
  std::optional<std::string> path;
  if (const size_t colon = reason.find(": "); colon != std::string_view::npos)
    if ((path = text_of_repr(reason.substr(colon + 2)))) reason = reason.substr(0, colon);
  std::vector<Value> args{Value::small_int(negative ? -*code : *code), heap_new_str(m.heap, std::string(reason))};
  if (path) args.push_back(heap_new_str(m.heap, std::move(*path)));
  return args;
}

// The errno, strerror and filename of a native OSError whose text is a host error's,
// "{reason} (os error {n})" and optionally ": " and the repr of a path; the text itself stays
// the exception's one argument.
void take_host_error_fields(Machine& m, ExceptionRecord& rec, std::string_view message) {
  static const uint8_t os_error = *builtin_exception_index("OSError");
  constexpr std::string_view kCode = " (os error ";
  if (!exc_is_subclass(rec.exc_index, os_error)) return;
  const size_t at = message.find(kCode);
  if (at == std::string_view::npos) return;
  const size_t close = message.find(')', at + kCode.size());
  if (close == std::string_view::npos) return;
  const std::optional<int64_t> code =
      plain_decimal(message.substr(at + kCode.size(), close - at - kCode.size()), true);
  if (!code) return;
  std::optional<std::string> path;
  if (const std::string_view rest = message.substr(close + 1); !rest.empty()) {
    if (!rest.starts_with(": ")) return;
    path = text_of_repr(rest.substr(2));
    if (!path) return;
  }
  rec.attrs.emplace_back("errno", Value::small_int(*code));
  rec.attrs.emplace_back("strerror", heap_new_str(m.heap, std::string(message.substr(0, at))));
  if (path) rec.attrs.emplace_back("filename", heap_new_str(m.heap, std::move(*path)));
}

}  // namespace

Value exception_from_pyerr(Machine& m, const PyErr& err) {
  if (m.has_pending_exception) {
    m.has_pending_exception = false;
    const Value pending = m.pending_exception;
    m.pending_exception = Value::none();
    if (is_pending_marker(m, err)) return pending;
    value_decref(m.heap, pending);
  }
  const uint8_t index = resolve_builtin_class(err.kind);
  static const uint8_t key_error = *builtin_exception_index("KeyError");
  std::vector<Value> args = os_error_args(m, index, err.message);
  const bool errno_text = !args.empty();
  if (!errno_text)
    args.push_back(index == key_error ? key_error_argument(m, err.message) : heap_new_str(m.heap, err.message));
  const Value exc = new_builtin_exception(m, index, std::move(args));
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, exc)->record;
  if (!errno_text) take_host_error_fields(m, rec, err.message);
  rec.raised = true;
  rec.raised_at = m.location;
  return exc;
}

namespace {

// A StopIteration leaving a generator's frame would read as the generator's own end to
// whoever resumed it, silently cutting a loop short; it leaves as a RuntimeError caused by it
// (one reference passes in and the one returned passes out).
Value stop_iteration_escaping_generator(Machine& m, Value exc) {
  static const uint8_t stop_iteration = *builtin_exception_index("StopIteration");
  static const uint8_t runtime_error = *builtin_exception_index("RuntimeError");
  const ExceptionObject* obj = heap_get<ExceptionObject>(m.heap, exc);
  if (!obj || !obj->record || !exc_is_subclass(obj->record->exc_index, stop_iteration)) return exc;
  const Value wrapped = new_builtin_exception(
      m, runtime_error, {heap_new_str(m.heap, std::string("generator raised StopIteration"))});
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, wrapped)->record;
  rec.attrs.emplace_back("__cause__", exc);  // takes the reference that came in
  rec.attrs.emplace_back("__suppress_context__", Value::from_bool(true));
  rec.raised = true;
  rec.raised_at = obj->record->raised ? obj->record->raised_at : m.location;
  return wrapped;
}

}  // namespace

VmResult<void> raise_native_error(Machine& m, PyErr err, size_t base_frames) {
  Value exc = exception_from_pyerr(m, err);
  const bool cancelled = m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed);
  while (m.frames.size() > base_frames) {
    CallFrame& frame = m.frames.back();
    if (!cancelled && !frame.handlers.empty()) {
      const HandlerRecord h = frame.handlers.back();
      frame.handlers.pop_back();
      frame.pc = h.handler_pc;
      truncate_stack(m, h.stack_height);
      m.stack_words[m.top] = exc.bits;
      m.stack_owned[m.top++] = 1;
      incref(m.heap, exc);
      note_handled_exception(m, exc);
      return {};
    }
    const uint8_t mark = frame.is_init;
    const bool generator_frame =
        !m.generator_runs.empty() && m.generator_runs.back().frame_index + 1 == m.frames.size();
    end_frame_handlers(m);
    truncate_stack(m, frame.locals_start);
    m.frames.pop_back();
    if (generator_frame) exc = stop_iteration_escaping_generator(m, exc);
    if (mark == kFrameForLoopGenerator || mark == kFrameYieldFromGenerator ||
        mark == kFrameCalledGenerator)
      end_for_loop_generator(m);
    if (mark == kFrameNextItem && !cancelled && type_name(m.heap, exc) == "StopIteration") {
      // The __next__ of a for loop ended the iteration: the loop ends as its iterator's end.
      value_decref(m.heap, exc);
      end_next_loop(m);
      return {};
    }
  }

  const std::string_view kind = intern_str(type_name(m.heap, exc));
  std::string message = base_frames > 0 ? object_str(m, exc) : uncaught_text(m, exc);
  if (base_frames > 0) {
    m.has_pending_exception = true;
    m.pending_exception = exc;
    m.pending_marker = kind;
    return vesk_pal::fail(PyErr{std::move(message), kind});
  }
  if (const ExceptionObject* obj = heap_get<ExceptionObject>(m.heap, exc);
      obj && obj->record && obj->record->raised)
    m.location = obj->record->raised_at;
  value_decref(m.heap, exc);
  return vesk_pal::fail(PyErr{std::move(message), kind});
}

PyErr raise_prepared(Machine& m, Value exception, std::string_view kind, std::string message) {
  const std::string_view marker = intern_str(kind);
  if (m.has_pending_exception) value_decref(m.heap, m.pending_exception);
  m.has_pending_exception = true;
  m.pending_exception = exception;
  m.pending_marker = marker;
  return PyErr{std::move(message), marker};
}

bool class_mro_contains(const Heap& heap, Value value, Value cls) {
  Value search = Value{0};
  switch (heap_kind(heap, value)) {
    case HeapKind::Instance: {
      search = heap_get<InstanceObject>(heap, value)->cls;
      break;
    }
    case HeapKind::Exception: {
      const auto* obj = heap_get<ExceptionObject>(heap, value);
      if (obj->record) search = obj->record->cls;
      break;
    }
    case HeapKind::Class: {
      const auto* obj = heap_get<ClassObject>(heap, value);
      if (obj->record) search = obj->record->metaclass;
      break;
    }
    default:
      return false;
  }
  const ClassObject* c = heap_get<ClassObject>(heap, search);
  if (!c || !c->record) return false;
  if (search == cls) return true;
  for (Value v : c->record->mro)
    if (v == cls) return true;
  return false;
}

bool builtin_exception_is_subclass(uint8_t index, uint8_t ancestor) {
  uint8_t i = index;
  while (i != ancestor) {
    if (i == 0 || i >= kBuiltinExceptionCount) return false;
    std::string_view parent = kBuiltinExceptionTable[i].parent;
    if (parent == "IOError" || parent == "EnvironmentError") parent = "OSError";
    std::optional<uint8_t> next = builtin_exception_index(parent);
    if (!next) return false;
    i = *next;
  }
  return true;
}

PyErr except_class_error() {
  return PyErr{"catching classes that do not inherit from BaseException is not allowed",
               "TypeError"};
}

}  // namespace vorara_max
