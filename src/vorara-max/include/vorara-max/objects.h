// HeapKind and the payload of each of the 26 heap object kinds.
//
// Every Value stored in a payload owns one reference. The Values each kind references are
// listed once, in for_each_reference (heap.h), which the freeing cascade and the cycle
// collector both follow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vorara-max/bigint.h"
#include "vorara-max/builtin_id.h"
#include "vorara-max/dict_table.h"
#include "vorara-max/native.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// The object kinds in their declared order; Free marks an empty slot.
enum class HeapKind : uint8_t {
  Str,
  Bytes,
  ByteArray,
  BigInt,
  Builtin,
  List,
  Tuple,
  Dict,
  Set,
  Range,
  Slice,
  Iterator,
  Generator,
  HostObject,
  Instance,
  Exception,
  Function,
  Cell,
  File,
  Module,
  ScriptModule,
  Class,
  BoundMethod,
  Descriptor,
  Super,
  Native,
  Free = 0xFF,
};
inline constexpr int kHeapKindCount = 26;

// An attribute name as the heap's name table keeps it: its text and the bit it takes in the
// name summaries of attribute lists (AttrList), given once when the name is interned, so that
// which names share a bit depends only on the order a program first uses them.
struct InternedName : std::string {
  InternedName(std::string_view text, uint32_t summary_shift)
      : std::string(text), shift(summary_shift) {}
  uint32_t shift;
  // The name as a str object, made the first time a namespace is read as a dict (vars(),
  // __dict__), with its index hash; the name table holds one reference for the heap's
  // life. None until then.
  mutable Value text_object = Value::none();
  mutable uint64_t index_hash = 0;
};

// An attribute name shared through the heap's name table (intern_attr_name); equal names are
// the same pointer, and the text lives as long as the heap.
using SharedName = const InternedName*;

struct AttrEntry {
  SharedName name;
  Value value;
};
static_assert(std::is_trivially_copyable_v<AttrEntry>);

// A namespace's attributes in order: a growable array of two-word entries, half the size of
// a std::vector, so that an instance's class and attributes fit in its heap slot and a read
// of an attribute reaches the entry with no box in between. Counts stay below 2^32.
// The buffer starts with a summary of the names it has held (one bit per name, cleared only
// with all the entries by forget_all): a name whose bit is clear is no entry, so a method
// call on an instance skips the search of its attributes without asking its class.
class AttrList {
 public:
  using value_type = AttrEntry;
  using iterator = AttrEntry*;
  using const_iterator = const AttrEntry*;

  AttrList() = default;
  AttrList(std::initializer_list<AttrEntry> entries) { assign(entries.begin(), entries.size()); }
  AttrList(const AttrList& other) { assign(other.data_, other.size_); }
  AttrList(AttrList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  AttrList& operator=(const AttrList& other) {
    if (this != &other) {
      size_ = 0;
      assign(other.data_, other.size_);
    }
    return *this;
  }
  AttrList& operator=(AttrList&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~AttrList() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  AttrEntry* data() { return data_; }
  const AttrEntry* data() const { return data_; }
  AttrEntry* begin() { return data_; }
  AttrEntry* end() { return data_ + size_; }
  const AttrEntry* begin() const { return data_; }
  const AttrEntry* end() const { return data_ + size_; }
  AttrEntry& operator[](size_t i) { return data_[i]; }
  const AttrEntry& operator[](size_t i) const { return data_[i]; }
  AttrEntry& back() { return data_[size_ - 1]; }
  const AttrEntry& back() const { return data_[size_ - 1]; }

  // The bit of a name in the summary, kept with the interned name (0 to 63). name_bit(n) is
  // 1 << name_shift(n).
  static uint32_t name_shift(SharedName name) { return name->shift; }
  static uint64_t name_bit(SharedName name) { return uint64_t{1} << name_shift(name); }
  // False when no entry has this name (the same pointer); true may still find none.
  bool may_hold(SharedName name) const { return may_hold_shift(name_shift(name)); }
  // The same for the name whose name_shift a caller kept.
  bool may_hold_shift(uint32_t shift) const {
    return data_ != nullptr && ((header()->names >> shift) & 1) != 0;
  }

  void reserve(size_t n) {
    if (n > capacity_) reallocate(n);
  }
  void push_back(const AttrEntry& e) {
    if (size_ == capacity_) reallocate(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
    header()->names |= name_bit(e.name);
    data_[size_++] = e;
  }
  // push_back when the buffer has room, else false (nothing changed): for a caller whose
  // straight path must not grow the buffer.
  bool push_back_within_capacity(const AttrEntry& e) {
    if (size_ == capacity_) return false;
    header()->names |= name_bit(e.name);
    data_[size_++] = e;
    return true;
  }
  AttrEntry& emplace_back(SharedName name, Value value) {
    push_back(AttrEntry{name, value});
    return back();
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // No entries and no names held, the buffer kept for new ones.
  void forget_all() {
    size_ = 0;
    if (data_) header()->names = 0;
  }
  AttrEntry* erase(const AttrEntry* at) {
    AttrEntry* p = data_ + (at - data_);
    std::memmove(p, p + 1, (end() - p - 1) * sizeof(AttrEntry));
    --size_;
    return p;
  }

 private:
  // Two words so that the entries after it keep their alignment.
  struct Header {
    uint64_t names = 0;
    uint64_t unused = 0;
  };
  static_assert(sizeof(Header) == sizeof(AttrEntry));
  Header* header() { return reinterpret_cast<Header*>(data_) - 1; }
  const Header* header() const { return reinterpret_cast<const Header*>(data_) - 1; }
  void release() {
    if (data_) std::free(header());
  }
  void assign(const AttrEntry* from, size_t n) {
    reserve(n);
    if (n != 0) {
      std::memcpy(data_, from, n * sizeof(AttrEntry));
      for (size_t i = 0; i < n; ++i) header()->names |= name_bit(from[i].name);
    }
    size_ = static_cast<uint32_t>(n);
  }
  void reallocate(size_t n) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    const bool fresh = data_ == nullptr;
    void* p = std::realloc(fresh ? nullptr : header(), sizeof(Header) + n * sizeof(AttrEntry));
    if (!p) throw std::bad_alloc();
    if (fresh) new (p) Header{};
    data_ = reinterpret_cast<AttrEntry*>(static_cast<Header*>(p) + 1);
    capacity_ = static_cast<uint32_t>(n);
  }

  AttrEntry* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// Where an instruction is: module index, function index, byte offset.
struct CodeLocation {
  uint16_t module = 0;
  uint16_t function = 0;
  uint64_t pc = 0;
};

// The host's call-context record carried by exceptions raised from native code; opaque here.
struct HostCallContext;

struct StrObject {
  std::string text;
};
struct BytesObject {
  std::vector<uint8_t> data;
};
struct ByteArrayObject {
  std::vector<uint8_t> data;
};
struct BigIntObject {
  BigInt value;
};
struct BuiltinObject {
  BuiltinId id;
};
struct ListObject {
  std::vector<Value> items;
};
// The items of a tuple, which never change once it is made. Up to kInline items sit in the
// payload itself, so that a pair or a triple is its slot and nothing else: making one costs
// no allocation and reading its items no second cache line. A longer tuple keeps one buffer
// of exactly its length, its address stored in the first item's word.
class TupleItems {
 public:
  static constexpr size_t kInline = 3;
  using value_type = Value;
  using size_type = size_t;
  using iterator = Value*;
  using const_iterator = const Value*;
  using reference = Value&;
  using const_reference = const Value&;

  TupleItems() = default;
  // n items, each None until the caller writes it.
  explicit TupleItems(size_t n) { init(n); }
  TupleItems(const Value* from, size_t n) {
    init(n);
    if (n != 0) std::memcpy(data(), from, n * sizeof(Value));
  }
  explicit TupleItems(const std::vector<Value>& from) : TupleItems(from.data(), from.size()) {}
  TupleItems(std::initializer_list<Value> from) : TupleItems(from.begin(), from.size()) {}
  TupleItems(const TupleItems& other) : TupleItems(other.data(), other.size()) {}
  TupleItems(TupleItems&& other) noexcept
      : size_(other.size_), key_cache_(std::exchange(other.key_cache_, 0)) {
    std::memcpy(words_, other.words_, sizeof(words_));
    other.size_ = 0;
  }
  TupleItems& operator=(const TupleItems& other) {
    if (this != &other) *this = TupleItems(other);
    return *this;
  }
  TupleItems& operator=(TupleItems&& other) noexcept {
    if (this != &other) {
      release();
      size_ = std::exchange(other.size_, 0);
      key_cache_ = std::exchange(other.key_cache_, 0);
      std::memcpy(words_, other.words_, sizeof(words_));
    }
    return *this;
  }
  ~TupleItems() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value* data() { return size_ <= kInline ? words_ : outside(); }
  const Value* data() const { return size_ <= kInline ? words_ : outside(); }
  Value* begin() { return data(); }
  Value* end() { return data() + size_; }
  const Value* begin() const { return data(); }
  const Value* end() const { return data() + size_; }
  const Value* cbegin() const { return data(); }
  const Value* cend() const { return data() + size_; }
  Value& operator[](size_t i) { return data()[i]; }
  const Value& operator[](size_t i) const { return data()[i]; }
  Value& front() { return data()[0]; }
  const Value& front() const { return data()[0]; }
  Value& back() { return data()[size_ - 1]; }
  const Value& back() const { return data()[size_ - 1]; }
  operator std::span<const Value>() const { return {data(), size_}; }
  std::vector<Value> to_vector() const { return std::vector<Value>(begin(), end()); }
  friend bool operator==(const TupleItems& a, const TupleItems& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  // The tuple's entry in its heap's TupleKeyCache (dict_key.h), 0 for none. It moves with the
  // items and is never copied: a copy is another tuple.
  uint32_t key_cache() const { return key_cache_; }
  void set_key_cache(uint32_t id) const { key_cache_ = id; }

 private:
  Value* outside() const {
    Value* p;
    std::memcpy(&p, &words_[0].bits, sizeof(p));
    return p;
  }
  void init(size_t n) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    size_ = static_cast<uint32_t>(n);
    if (n <= kInline) {
      for (size_t i = 0; i < n; ++i) words_[i] = Value::none();
      return;
    }
    void* p = std::malloc(n * sizeof(Value));
    if (!p) throw std::bad_alloc();
    Value* items = static_cast<Value*>(p);
    for (size_t i = 0; i < n; ++i) items[i] = Value::none();
    std::memcpy(&words_[0].bits, &items, sizeof(items));
  }
  void release() {
    if (size_ > kInline) std::free(outside());
    size_ = 0;
  }

  uint32_t size_ = 0;
  // In the padding before the items; mutable, as the cache is filled through const lookups.
  mutable uint32_t key_cache_ = 0;
  Value words_[kInline];
};
static_assert(sizeof(TupleItems) == 32);

struct TupleObject {
  TupleItems items;
};

// The items of a list or a tuple where code reads either alike, held as a pointer to them
// would be: null until set, then `->size()`, `(*p)[i]`, `for (Value v : *p)`. A list's items
// are read live (the list may change while they are held); a tuple's never change.
class SeqItems {
 public:
  SeqItems() = default;
  SeqItems(std::nullptr_t) {}
  SeqItems(const std::vector<Value>* list) : list_(list) {}
  SeqItems(const TupleItems* tuple) : tuple_(tuple) {}
  explicit operator bool() const { return list_ != nullptr || tuple_ != nullptr; }
  friend bool operator==(const SeqItems& s, std::nullptr_t) { return !s; }
  const SeqItems* operator->() const { return this; }
  // A copy, so that `const auto& items = *f()` holds what it names past the statement.
  SeqItems operator*() const { return *this; }
  size_t size() const { return list_ ? list_->size() : tuple_->size(); }
  bool empty() const { return size() == 0; }
  const Value* data() const { return list_ ? list_->data() : tuple_->data(); }
  const Value* begin() const { return data(); }
  const Value* end() const { return data() + size(); }
  const Value& operator[](size_t i) const { return data()[i]; }
  const Value& front() const { return data()[0]; }
  const Value& back() const { return data()[size() - 1]; }
  operator std::span<const Value>() const { return {data(), size()}; }
  std::vector<Value> to_vector() const { return std::vector<Value>(begin(), end()); }

 private:
  const std::vector<Value>* list_ = nullptr;
  const TupleItems* tuple_ = nullptr;
};
struct DictObject {
  DictTable table;
};
struct SetObject {
  DictTable table;
};  // every entry's value is None
struct RangeObject {
  int64_t start = 0, stop = 0, step = 1;
};
struct SliceObject {
  Value start, stop, step;
};
struct IteratorObject {
  Value source;
  uint64_t position = 0;  // plain position state of the iteration
  int64_t extra = 0;
};
// The position of an iterator that has reported its end: it stays ended, even when the list,
// bytearray, dict or set it walked grows afterwards.
inline constexpr uint64_t kIteratorEnded = UINT64_MAX;

// A suspended frame's stack segment, laid out as the stack keeps it: the words in one array and,
// beside them, whether each owns a reference, so that a resume and a yield copy both in blocks.
// Both arrays keep their capacity when cleared or shrunk.
class SavedSlots {
 public:
  SavedSlots() = default;
  SavedSlots(SavedSlots&& o) noexcept
      : block_(std::exchange(o.block_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)) {}
  SavedSlots& operator=(SavedSlots&& o) noexcept {
    if (this != &o) {
      std::free(block_);
      block_ = std::exchange(o.block_, nullptr);
      size_ = std::exchange(o.size_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
  }
  SavedSlots(const SavedSlots&) = delete;
  SavedSlots& operator=(const SavedSlots&) = delete;
  ~SavedSlots() { std::free(block_); }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  // Both arrays live in one block: `capacity_` words, then as many flags.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    void* grown = std::malloc(n * (sizeof(uint64_t) + 1));
    if (!grown) std::abort();
    uint64_t* words = static_cast<uint64_t*>(grown);
    if (size_ != 0) {
      std::memcpy(words, block_, size_ * sizeof(uint64_t));
      std::memcpy(words + n, owned_flags(), size_);
    }
    std::free(block_);
    block_ = words;
    capacity_ = n;
  }
  // New slots hold None and own nothing.
  void resize(size_t n) {
    reserve(n);
    for (size_t i = size_; i < n; ++i) {
      block_[i] = Value::kTagNone;
      owned_flags()[i] = 0;
    }
    size_ = n;
  }
  void push_back(Value v, bool owned) {
    if (size_ == capacity_) reserve(capacity_ < 4 ? 4 : capacity_ * 2);
    block_[size_] = v.bits;
    owned_flags()[size_++] = owned ? 1 : 0;
  }
  Value value(size_t i) const { return Value::from_bits(block_[i]); }
  bool owned(size_t i) const { return owned_flags()[i] != 0; }
  uint64_t* words() { return block_; }
  uint8_t* owned_flags() { return reinterpret_cast<uint8_t*>(block_ + capacity_); }
  const uint8_t* owned_flags() const { return reinterpret_cast<const uint8_t*>(block_ + capacity_); }
  // Calls `f` with every value that owns a reference.
  template <typename F>
  void for_each_owned(F&& f) const {
    const uint8_t* owned = owned_flags();
    for (size_t i = 0; i < size_; ++i)
      if (owned[i]) f(Value::from_bits(block_[i]));
  }

 private:
  uint64_t* block_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
struct HandlerRecord {
  uint64_t handler_pc = 0;
  uint64_t stack_height = 0;
};
// A suspended frame: its stack segment from the locals on, its handlers with heights
// relative to the locals, and where it goes on.
struct DecodedCode;
// An except or finally block of a frame that left the machine for a while (a generator at a
// yield, a task between slices): which of the frames that left it belongs to (0 the lowest),
// the code range of the block and the exception it handles (one reference held; none when
// there is none).
struct SuspendedHandler {
  uint64_t frame = 0;
  uint64_t begin = 0;
  uint64_t end = 0;
  std::optional<Value> exception;
};
struct GeneratorState {
  uint8_t state = 0;  // 0 created, 1 suspended, 2 running, 3 finished
  // Set when `handlers` or `handling` has something for the next resume to put back, so that
  // a resume tests one byte instead of two lists.
  uint8_t blocks_held = 0;
  SavedSlots slots;
  std::vector<HandlerRecord> handlers;
  uint64_t pc = 0;
  uint16_t module = 0;
  uint16_t function = 0;
  // The function's code and sizes, kept here so that a resume in the run loop reaches them
  // without going through the module's tables.
  const DecodedCode* code = nullptr;
  uint32_t locals = 0;
  uint32_t max_stack = 0;
  // The blocks it yielded inside, outermost first; empty unless it yielded in a handler.
  std::vector<SuspendedHandler> handling;
};
struct GeneratorObject {
  std::unique_ptr<GeneratorState> state;
};

struct HostObjectData {
  std::vector<std::string> path;
};

// The larger records are boxed so that every slot stays small. An instance keeps its class
// and attributes, which every attribute read looks at, in the slot; what only forms, host
// objects and object() instances carry is boxed, and an instance of a class has no box at all.
struct InstanceRecord {
  std::string host_name;     // the object's name on the host side; empty for ordinary instances
  std::string name;          // a form's name; "object" for object() instances; empty for an
                             // instance of a class, which the class names
  uint16_t form_marker = 0;  // 1 for a form instance
  uint16_t form_module = 0;  // module holding a form instance's functions
};
// What an instance without a record reads: no host name, no name of its own, no form.
inline const InstanceRecord kClassInstanceRecord{};
struct InstanceObject {
  Value cls = Value{0};  // the zero word when there is none
  AttrList attrs;
  std::unique_ptr<InstanceRecord> record;  // null for an instance of a class
  const InstanceRecord& info() const { return record ? *record : kClassInstanceRecord; }
};
static_assert(sizeof(InstanceObject) == 32);

struct ExceptionRecord {
  std::shared_ptr<const HostCallContext> call_context;  // only for exceptions raised natively
  std::vector<Value> args;
  // The `args` tuple once read (owned, the zero word until then), so every read gives the same
  // object; dropped whenever `args` is replaced.
  Value args_tuple = Value{0};
  std::vector<std::pair<std::string, Value>> attrs;
  Value cls = Value{0};  // the zero word for a builtin exception
  uint8_t exc_index = 0;
  bool raised = false;  // `raised_at` is valid
  CodeLocation raised_at;
};
struct ExceptionObject {
  std::unique_ptr<ExceptionRecord> record;
};

struct FunctionCode;  // the machine's decoded function (machine/state.h)
struct FieldComparison;  // machine/field_methods.h
// How a keyword call binds a function's parameters in place (keyword_calls.cpp), worked out
// from its parameter names on the first such call. A copied record starts over: a copy may be
// given other names.
struct KeywordLayout {
  static constexpr size_t kMaxSlots = 32;
  KeywordLayout() = default;
  KeywordLayout(const KeywordLayout&) {}
  KeywordLayout& operator=(const KeywordLayout&) {
    state = 0;
    return *this;
  }
  uint8_t state = 0;  // 0 not worked out yet, 1 bound in place, 2 left to the general path
  // Numbers this working-out, never 0 and never given twice, so that a call site's plan for
  // these parameters is not taken for another record at the same address.
  uint64_t serial = 0;
  bool star = false;    // the slot after the positional ones is *args
  bool kwstar = false;  // the last slot is **kwargs
  uint8_t positional = 0;  // slots that take positional arguments (and keywords)
  uint8_t total = 0;       // with the *args slot and the keyword-only ones after them
  // Positional slots before the first one with a default: a call must fill them.
  uint8_t required = 0;
  // Some keyword-only slot has no default: only a keyword fills it.
  bool keyword_required = false;
  // The code the binding enters and the stack slots its frame may use (locals and operands).
  const FunctionCode* code = nullptr;
  uint32_t frame_words = 0;
  // The numbers of defaults the working-out saw: a record given other defaults works it out
  // again.
  uint32_t defaults_seen = 0;
  uint32_t kw_defaults_seen = 0;
  // Per slot: its name's index in param_names (0xFF for *args and **kwargs), and the index of
  // its default (in defaults for a positional slot, in kw_defaults for a keyword-only one;
  // -1: none).
  uint8_t name[kMaxSlots];
  int16_t default_at[kMaxSlots];
};

struct FunctionRecord {
  std::vector<Value> defaults;
  std::vector<std::string> param_names;  // starred ones spelled with their stars
  std::vector<std::pair<std::string, Value>> kw_defaults;
  std::vector<Value> cells;
  uint16_t module_index = 0;
  uint16_t function_index = 0;
  bool has_star = false;
  // Set on a namedtuple's field getter: 1 + the index of the item it reads from the tuple its
  // instance is, for a read of the field that takes the item without running the getter;
  // 0 for every other function. Never carried into a copy of the record.
  uint16_t tuple_item = 0;
  // Set on functools' cache wrapper's __call__, whose hits a call may answer natively
  // (lru_cache_hit). Never carried into a copy of the record.
  bool lru_call = false;
  // Set on an int enumeration's __hash__, which returns hash(self.<name>): a member registered
  // as a key has the int it holds there read as its hash, without the frame. Never carried
  // into a copy of the record.
  SharedName hash_attr = nullptr;
  // The function's own attributes (its __dict__): a Dict made on the first store or read of
  // __dict__, none until then. One reference held.
  Value attr_dict = Value::none();
  // The code a call enters when its arguments bind positionally (no star parameter, every
  // parameter an object, room for the cells), found on the first such call: the module and
  // function indices never change, and loaded code stays.
  mutable const FunctionCode* plain_code = nullptr;
  // Set on a data class's generated comparison: what it computes, for callers that can answer
  // it without running it. Never carried into a copy of the record.
  std::shared_ptr<const FieldComparison> field_comparison;
  // Set on a data class's generated __init__ whose fields all bind positionally and that has
  // no __post_init__: the plan and the missing marker it hands _fill_fields, so that a call of
  // the class with positional arguments fills the new instance without the __init__ frame.
  // One reference each; never carried into a copy of the record.
  Value field_plan = Value::none();
  Value field_missing = Value::none();
  // Set on a method whose usual case a native step answers without its frame (the decimal
  // module's arithmetic, comparisons and conversions): called with the call's positional
  // arguments and `shortcut_data` (one reference held), it answers what the method would
  // return (a new reference), or the unbound word when the method must run. It changes
  // nothing before it knows it answers. Never carried into a copy of the record.
  using Shortcut = Value (*)(Machine& m, Value data, std::span<const Value> args);
  Shortcut shortcut = nullptr;
  Value shortcut_data = Value::none();
  mutable KeywordLayout keyword_layout;
};
struct FunctionObject {
  std::unique_ptr<FunctionRecord> record;
};

struct CellObject {
  bool present = false;
  Value value;
};

// File records are defined by the file layer; the heap only owns and destroys them. Dropping
// one closes its handle.
class FileRecord {
 public:
  virtual ~FileRecord() = default;
  std::string path;
  std::string mode;
  bool binary = false;
  bool closed = false;
};
struct FileObject {
  std::unique_ptr<FileRecord> record;
};

struct ModuleObject {
  std::string name;
};  // dotted name, e.g. "urllib.request"
struct ScriptModuleRecord {
  std::string name;
  uint16_t module_index = 0;
};
struct ScriptModuleObject {
  std::unique_ptr<ScriptModuleRecord> record;
};

struct ClassRecord {
  std::vector<Value> bases;
  AttrList attrs;  // namespace, in order
  std::vector<Value> mro;        // ancestors, nearest first; holds no references
  std::string name;
  Value metaclass = Value{0};  // the zero word until one is set
  bool has_exc_base = false;
  uint8_t exc_index = 0;
  BuiltinId builtin_base{static_cast<Builtin>(0xFF), 0, 0, 0};  // variant 0xFF: none
  bool has_setattr = false;
  bool has_getattribute = false;
  bool has_descriptors = false;
  bool has_hashed_instances = false;  // the hash registry has recorded an instance of it
  // Set when the class and every ancestor list `__slots__` (none of them "__dict__"): its
  // instances hold only the attributes `slot_names` gives, those of the class and its ancestors.
  bool slots_only = false;
  std::vector<std::string> slot_names;
  // Whether an instance may not take an attribute of this name.
  bool refuses_attr(std::string_view attr) const {
    if (!slots_only) return false;
    for (const std::string& s : slot_names)
      if (s == attr) return false;
    return true;
  }
  // What the dict-key rules read along the order (whether __eq__ is defined, and whether
  // __hash__ is absent, None or defined), as class_key_rule bits, valid only in the class
  // epoch it was found in: a key of an instance then asks no attribute by name.
  uint64_t key_rule_epoch = ~uint64_t{0};
  uint8_t key_rule = 0;
};
struct ClassObject {
  std::unique_ptr<ClassRecord> record;
};

struct BoundMethodObject {
  Value function, self;
};
enum class DescriptorSort : uint8_t { StaticMethod = 0, ClassMethod = 1, Property = 2 };
struct DescriptorObject {
  Value first, second;
  DescriptorSort sort = DescriptorSort::StaticMethod;
};
struct SuperObject {
  Value first, second;
};
struct NativeHeapObject {
  std::unique_ptr<NativeObject> object;
};

struct FreeMarker {};

// The alternatives follow HeapKind, so index() is the kind number; FreeMarker comes last.
using HeapObject =
    std::variant<StrObject, BytesObject, ByteArrayObject, BigIntObject, BuiltinObject, ListObject,
                 TupleObject, DictObject, SetObject, RangeObject, SliceObject, IteratorObject,
                 GeneratorObject, HostObjectData, InstanceObject, ExceptionObject, FunctionObject,
                 CellObject, FileObject, ModuleObject, ScriptModuleObject, ClassObject,
                 BoundMethodObject, DescriptorObject, SuperObject, NativeHeapObject, FreeMarker>;
static_assert(std::variant_size_v<HeapObject> == kHeapKindCount + 1);
static_assert(sizeof(HeapObject) <= 40, "box large payloads so that slots stay small");

template <HeapKind K, class T>
inline constexpr bool kKindIs =
    std::is_same_v<std::variant_alternative_t<size_t(K), HeapObject>, T>;
static_assert(kKindIs<HeapKind::Str, StrObject> && kKindIs<HeapKind::Builtin, BuiltinObject> &&
                  kKindIs<HeapKind::Dict, DictObject> &&
                  kKindIs<HeapKind::Instance, InstanceObject> &&
                  kKindIs<HeapKind::Class, ClassObject> &&
                  kKindIs<HeapKind::Native, NativeHeapObject>,
              "HeapObject alternatives follow HeapKind");

inline HeapKind kind_of(const HeapObject& obj) {
  size_t i = obj.index();
  return i == kHeapKindCount ? HeapKind::Free : static_cast<HeapKind>(i);
}

}  // namespace vorara_max
