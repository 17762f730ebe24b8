// The common cases of the library's `csv` reader and writer, done without script code: one
// record on one line split into its fields, and one row of plain values turned into its
// line. Each answers False when its arguments are not the plain kinds it knows (a text
// subclass, a mutated dialect, an object whose str() is script code), and the writer also
// when the row would raise; the script then takes its own path, which stays the reference
// for every result and message.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modules/collections.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"

namespace vorara_max::collections_module {

namespace {

constexpr int64_t kQuoteMinimal = 0;
constexpr int64_t kQuoteAll = 1;
constexpr int64_t kQuoteNonNumeric = 2;
constexpr int64_t kQuoteNone = 3;

Value declined() { return Value::from_bool(false); }

// The byte length of the character starting with `lead`, at most `left`.
size_t char_len(unsigned char lead, size_t left) {
  const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return n < left ? n : left;
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char b : s) n += (b & 0xC0) != 0x80;
  return n;
}

bool one_char(std::string_view s) { return !s.empty() && char_len(static_cast<unsigned char>(s[0]), s.size()) == s.size(); }

const std::string* exact_str(const Heap& heap, Value v) {
  const StrObject* s = heap_get<StrObject>(heap, v);
  return s ? &s->text : nullptr;
}

// An optional one-character parameter: true with `out` empty for None, false for anything
// but None or a one-character text.
bool char_or_none(const Heap& heap, Value v, std::string_view& out) {
  out = {};
  if (v.is_none()) return true;
  const std::string* s = exact_str(heap, v);
  if (!s || !one_char(*s)) return false;
  out = *s;
  return true;
}

// Quoting as a plain number (a bool counts as 0 or 1, as it compares so).
bool quoting_of(Value v, int64_t& out) {
  if (v.is_bool()) {
    out = v.as_bool() ? 1 : 0;
    return true;
  }
  if (!v.is_small_int()) return false;
  out = v.as_small_int();
  return true;
}

VmResult<Value> fields_list(Machine& m, std::vector<std::string>& fields) {
  std::vector<Value> items;
  items.reserve(fields.size());
  for (std::string& f : fields) items.push_back(heap_new_str(m.heap, std::move(f)));
  return heap_new_list(m.heap, std::move(items));
}

}  // namespace

// _csv_line(line, delimiter, quotechar, escapechar, quoting, doublequote, skipinitialspace,
// limit): the fields of a record that stands on this one line with no escapes, None when the
// line needs the character-at-a-time reader (an escape character, numeric quoting, skipped
// spaces, a line break inside, an open or malformed quote, a field over the limit).
namespace {

// The fields of `line` for csv_line, its dialect's parameters in `p`: delimiter, quotechar,
// escapechar, quoting, doublequote, skipinitialspace and the field size limit; `ascii_of()`
// tells whether the line's text is known to be ASCII, asked only for the usual record.
template <typename AsciiFn>
VmResult<Value> split_record(Machine& m, std::string_view line, AsciiFn ascii_of, const Value* p) {
  const Heap& heap = m.heap;
  const std::string* delim_text = exact_str(heap, p[0]);
  std::string_view quote;
  int64_t quoting = 0;
  const Value doublequote = p[4];
  const Value skip = p[5];
  const Value limit_value = p[6];
  if (!delim_text || !one_char(*delim_text) || !char_or_none(heap, p[1], quote) ||
      !quoting_of(p[3], quoting) || !doublequote.is_bool() || !skip.is_bool() ||
      !limit_value.is_small_int())
    return declined();
  const std::string_view delim = *delim_text;
  if (!p[2].is_none() || quoting == kQuoteNonNumeric || skip.as_bool()) return Value::none();
  std::string_view body = line;
  if (body.ends_with("\r\n"))
    body.remove_suffix(2);
  else if (body.ends_with('\n') || body.ends_with('\r'))
    body.remove_suffix(1);
  if (body.find('\r') != std::string_view::npos || body.find('\n') != std::string_view::npos)
    return Value::none();
  if (body.empty()) return line.empty() ? Value::none() : heap_new_list(m.heap, {});
  const int64_t limit = limit_value.as_small_int();
  // A field has no more characters than bytes: only one longer than the limit is counted.
  auto too_long = [&](std::string_view f) {
    return static_cast<int64_t>(f.size()) > limit && static_cast<int64_t>(char_count(f)) > limit;
  };
  const std::string_view q = quoting == kQuoteNone ? std::string_view() : quote;
  const bool unquoted = q.empty() || body.find(q) == std::string_view::npos;

  // The usual record: no quotes, a one-byte delimiter and a line no field of which can pass
  // the limit. Its fields go straight into their str objects, ASCII ones marked so.
  if (unquoted && delim.size() == 1 && static_cast<int64_t>(body.size()) <= limit) {
    const bool ascii = ascii_of();
    const char d = delim[0];
    std::vector<Value> items;
    items.reserve(static_cast<size_t>(std::count(body.begin(), body.end(), d)) + 1);
    for (size_t i = 0;;) {
      const void* hit = std::memchr(body.data() + i, d, body.size() - i);
      const size_t k = hit ? static_cast<size_t>(static_cast<const char*>(hit) - body.data()) : body.size();
      items.push_back(str_new_part(m.heap, body.substr(i, k - i), ascii));
      if (!hit) break;
      i = k + 1;
    }
    return heap_new_list(m.heap, std::move(items));
  }

  std::vector<std::string> fields;
  if (unquoted) {
    for (size_t i = 0;;) {
      const size_t k = body.find(delim, i);
      const std::string_view f = body.substr(i, k == std::string_view::npos ? std::string_view::npos : k - i);
      if (too_long(f)) return Value::none();
      fields.emplace_back(f);
      if (k == std::string_view::npos) break;
      i = k + delim.size();
    }
    return fields_list(m, fields);
  }
  if (!doublequote.as_bool()) return Value::none();
  const size_t n = body.size();
  for (size_t i = 0;;) {
    std::string field;
    if (body.compare(i, q.size(), q) == 0) {
      size_t j = i + q.size();
      size_t k;
      while (true) {
        k = body.find(q, j);
        if (k == std::string_view::npos) return Value::none();
        field.append(body.substr(j, k - j));
        if (body.compare(k + q.size(), q.size(), q) == 0) {
          field.append(q);
          j = k + 2 * q.size();
          continue;
        }
        break;
      }
      const size_t end = k + q.size();
      if (end < n && body.compare(end, delim.size(), delim) != 0) return Value::none();
      i = end;
    } else {
      const size_t k = body.find(delim, i);
      const size_t end = k == std::string_view::npos ? n : k;
      const std::string_view f = body.substr(i, end - i);
      if (f.find(q) != std::string_view::npos) return Value::none();
      field.assign(f);
      i = end;
    }
    if (too_long(field)) return Value::none();
    fields.push_back(std::move(field));
    if (i >= n) break;
    i += delim.size();
    if (i == n) {
      fields.emplace_back();
      break;
    }
  }
  return fields_list(m, fields);
}

}  // namespace

VmResult<Value> csv_line(Machine& m, const BoundArgs& a) {
  const Value line_value = *a.slots[0];
  const std::string* line_text = exact_str(m.heap, line_value);
  if (!line_text) return declined();
  const Value params[] = {*a.slots[1], *a.slots[2], *a.slots[3], *a.slots[4],
                          *a.slots[5], *a.slots[6], *a.slots[7]};
  return split_record(m, *line_text, [&] { return str_is_ascii(m.heap, line_value); }, params);
}

// _csv_line_at(text, start, mark, params, limit): with `params` the tuple (delimiter, quotechar,
// escapechar, quoting, doublequote, skipinitialspace), the line of `text` from character `start` up to and with the next
// `mark` (or to the end), split as csv_line splits it: (fields, the character index after the
// line). None when `start` is at or past the end; False where csv_line would not answer a
// list, or for arguments of other kinds, so that the caller reads the line itself.
namespace {

// csv_line_at's reading: the fields list with `*end` set, None at the end of the text, False
// where the caller reads the line itself.
VmResult<Value> line_at(Machine& m, const BoundArgs& a, uint64_t* end_out) {
  const Heap& heap = m.heap;
  const Value text_value = *a.slots[0];
  const Value start_value = *a.slots[1];
  const std::string* text = exact_str(heap, text_value);
  const std::string* mark = exact_str(heap, *a.slots[2]);
  const TupleObject* dialect = heap_get<TupleObject>(heap, *a.slots[3]);
  if (!text || !mark || mark->empty() || !start_value.is_small_int() || start_value.as_small_int() < 0 ||
      !dialect || dialect->items.size() != 6)
    return declined();
  const uint64_t start = static_cast<uint64_t>(start_value.as_small_int());
  const StrPositions at = str_positions(heap, text_value);
  if (start >= at.chars) return Value::none();
  const std::string_view all = *text;
  const size_t from = at.ascii ? start : at.byte_offset(start);
  const size_t hit = all.find(*mark, from);
  const size_t to = hit == std::string_view::npos ? all.size() : hit + mark->size();
  const std::string_view line = all.substr(from, to - from);
  const uint64_t end = at.ascii ? to : start + char_count(line);
  const Value* d = dialect->items.data();
  const Value params[] = {d[0], d[1], d[2], d[3], d[4], d[5], *a.slots[4]};
  VmResult<Value> fields = split_record(m, line, [&] { return at.ascii; }, params);
  if (!fields) return fields;
  if (!heap_get<ListObject>(m.heap, *fields)) return declined();
  *end_out = end;
  return fields;
}

}  // namespace


VmResult<Value> csv_line_at(Machine& m, const BoundArgs& a) {
  uint64_t end = 0;
  VmResult<Value> fields = line_at(m, a, &end);
  if (!fields || !heap_get<ListObject>(m.heap, *fields)) return fields;
  return heap_new_tuple(m.heap, {*fields, Value::small_int(static_cast<int64_t>(end))});
}

// _csv_row(items, delimiter, quotechar, escapechar, doublequote, quoting, lineterminator): the
// line of a list of None, bools, ints, floats and texts, lineterminator included.
VmResult<Value> csv_row(Machine& m, const BoundArgs& a) {
  const Heap& heap = m.heap;
  const ListObject* list = heap_get<ListObject>(heap, *a.slots[0]);
  const std::string* delim_text = exact_str(heap, *a.slots[1]);
  const std::string* terminator_text = exact_str(heap, *a.slots[6]);
  std::string_view quote, escape;
  int64_t quoting = 0;
  const Value doublequote = *a.slots[4];
  if (!list || !delim_text || !one_char(*delim_text) || !terminator_text ||
      !char_or_none(heap, *a.slots[2], quote) || !char_or_none(heap, *a.slots[3], escape) ||
      !doublequote.is_bool() || !quoting_of(*a.slots[5], quoting) || quoting < kQuoteMinimal ||
      quoting > kQuoteNone)
    return declined();
  const std::string_view delim = *delim_text;
  const std::string_view terminator = *terminator_text;
  const std::vector<Value>& items = list->items;
  const bool only = items.size() == 1;

  // The characters that make a field need quoting or escaping.
  std::vector<std::string_view> special{delim};
  for (size_t i = 0; i < terminator.size();) {
    const size_t len = char_len(static_cast<unsigned char>(terminator[i]), terminator.size() - i);
    special.push_back(terminator.substr(i, len));
    i += len;
  }
  if (!quote.empty()) special.push_back(quote);
  auto is_special = [&](std::string_view c) {
    for (std::string_view s : special)
      if (s == c) return true;
    return false;
  };
  // Where every special character and the escape are single bytes, as in every usual dialect,
  // a field is told plain in one pass over its bytes against a table of them.
  bool byte_table = escape.size() <= 1;
  for (std::string_view sp : special) byte_table = byte_table && sp.size() == 1;
  bool stops[256] = {};
  if (byte_table) {
    for (std::string_view sp : special) stops[static_cast<unsigned char>(sp[0])] = true;
    if (!escape.empty()) stops[static_cast<unsigned char>(escape[0])] = true;
  }
  auto plain_field = [&](std::string_view t) {
    if (byte_table) {
      for (const char c : t)
        if (stops[static_cast<unsigned char>(c)]) return false;
      return true;
    }
    if (!escape.empty() && t.find(escape) != std::string_view::npos) return false;
    for (std::string_view sp : special)
      if (t.find(sp) != std::string_view::npos) return false;
    return true;
  };

  std::string out;
  out.reserve(64);
  std::string text;
  for (size_t index = 0; index < items.size(); ++index) {
    const Value v = items[index];
    bool numeric = false;
    const std::string* str = nullptr;
    if (v.is_none()) {
      // A single empty field cannot stand unquoted: the script raises for it.
      if (only && quoting == kQuoteNone) return declined();
      text.clear();
    } else if (v.is_bool()) {
      text = v.as_bool() ? "True" : "False";
      numeric = true;
    } else if (v.is_small_int()) {
      text = int_to_decimal(v.as_small_int());
      numeric = true;
    } else if (v.is_float()) {
      text = value_repr(heap, v);
      numeric = true;
    } else if (const BigIntObject* big = heap_get<BigIntObject>(heap, v)) {
      text = bigint_to_decimal(big->value);
      numeric = true;
    } else if ((str = exact_str(heap, v))) {
      // A single empty field cannot stand unquoted: the script raises for it.
      if (only && str->empty() && quoting == kQuoteNone) return declined();
    } else {
      return declined();
    }
    const std::string_view t = str ? std::string_view(*str) : std::string_view(text);
    bool quoted = quoting == kQuoteAll || (quoting == kQuoteNonNumeric && !numeric);
    if (quoting == kQuoteMinimal && only && t.empty()) quoted = true;
    if (index > 0) out.append(delim);

    if (plain_field(t)) {
      if (quoted && quote.empty()) return declined();
      if (quoted) out.append(quote);
      out.append(t);
      if (quoted) out.append(quote);
      continue;
    }
    std::string field;
    for (size_t i = 0; i < t.size();) {
      const size_t len = char_len(static_cast<unsigned char>(t[i]), t.size() - i);
      const std::string_view c = t.substr(i, len);
      i += len;
      if (!escape.empty() && c == escape) {
        field.append(escape);
        field.append(c);
        continue;
      }
      if (is_special(c)) {
        if (quoting == kQuoteNone) {
          if (escape.empty()) return declined();
          field.append(escape);
          field.append(c);
          continue;
        }
        if (c == quote) {
          if (doublequote.as_bool()) {
            field.append(c);
          } else if (!escape.empty()) {
            field.append(escape);
          } else {
            return declined();
          }
          field.append(c);
          // A doubled quote stands only inside quotes; an escaped one needs none.
          if (doublequote.as_bool()) quoted = true;
          continue;
        }
        quoted = true;
      }
      field.append(c);
    }
    if (quoted && quote.empty()) return declined();
    if (quoted) out.append(quote);
    out.append(field);
    if (quoted) out.append(quote);
  }
  out.append(terminator);
  return heap_new_str(m.heap, std::move(out));
}

// _csv_dict(names, row, restkey, restval): the dict a DictReader makes of a row, its names
// paired with the row's fields; a longer row puts the rest under `restkey`, a shorter one
// gives the missing names `restval`. False unless the names are a list or tuple of keys that
// hash without script code, the row is a list and `restkey` (when needed) is such a key too.
namespace {

VmResult<Value> row_dict(Machine& m, Value names_value, Value row_value, Value restkey, Value restval) {
  Heap& heap = m.heap;
  const Value* names = nullptr;
  size_t lf = 0;
  if (const ListObject* l = heap_get<ListObject>(heap, names_value)) {
    names = l->items.data();
    lf = l->items.size();
  } else if (const TupleObject* t = heap_get<TupleObject>(heap, names_value)) {
    names = t->items.data();
    lf = t->items.size();
  } else {
    return declined();
  }
  const ListObject* row_list = heap_get<ListObject>(heap, row_value);
  if (!row_list) return declined();
  const std::vector<Value>& row = row_list->items;
  const size_t lr = row.size();
  for (size_t i = 0; i < lf; ++i)
    if (!plain_key_value(heap, names[i])) return declined();
  if (lf < lr && !plain_key_value(heap, restkey)) return declined();
  const size_t paired = std::min(lf, lr);
  std::vector<std::pair<Value, Value>> pairs;
  pairs.reserve(lf + (lf < lr ? 1 : 0));
  for (size_t i = 0; i < paired; ++i) pairs.emplace_back(names[i], row[i]);
  Value rest = Value::none();
  if (lf < lr) {
    for (size_t i = lf; i < lr; ++i) incref(heap, row[i]);
    rest = heap_new_list(heap, std::vector<Value>(row.begin() + static_cast<std::ptrdiff_t>(lf), row.end()));
    pairs.emplace_back(restkey, rest);
  } else {
    for (size_t i = lr; i < lf; ++i) pairs.emplace_back(names[i], restval);
  }
  VmResult<Value> d = dict_from_pairs(heap, pairs);
  if (lf < lr) value_decref(heap, rest);
  return d;
}

}  // namespace

VmResult<Value> csv_dict(Machine& m, const BoundArgs& a) {
  return row_dict(m, *a.slots[0], *a.slots[1], *a.slots[2], *a.slots[3]);
}

// _csv_dict_at(text, start, mark, params, limit, names, restkey, restval): csv_line_at's record
// made the dict csv_dict makes of it: (dict, the index after the line), or (None, that index)
// for a blank line, which a DictReader skips. None and False as csv_line_at answers them, and
// False too where csv_dict would decline.
VmResult<Value> csv_dict_at(Machine& m, const BoundArgs& a) {
  uint64_t end = 0;
  VmResult<Value> fields = line_at(m, a, &end);
  if (!fields) return fields;
  const ListObject* row = heap_get<ListObject>(m.heap, *fields);
  if (!row) return fields;
  const Value at = Value::small_int(static_cast<int64_t>(end));
  if (row->items.empty()) {
    value_decref(m.heap, *fields);
    return heap_new_tuple(m.heap, {Value::none(), at});
  }
  VmResult<Value> d = row_dict(m, *a.slots[5], *fields, *a.slots[6], *a.slots[7]);
  value_decref(m.heap, *fields);
  if (!d || !heap_get<DictObject>(m.heap, *d)) return d;
  return heap_new_tuple(m.heap, {*d, at});
}

}  // namespace vorara_max::collections_module
