// Heap: the machine's slot vector of reference-counted objects, with allocation, reference
// counting and the freeing cascade.
//
// A handle Value carries a slot index. A freed slot goes on the free list and is reused most
// recently freed first; the slot vector never shrinks. Counts are plain integers: the heap
// belongs to the one thread that runs its machine. Releasing never recurses: the cascade
// walks an explicit worklist, so a chain of a million nested lists frees in constant stack.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vorara-max/format/format_spec.h"
#include "vorara-max/objects.h"
#include "vorara-max/registry.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct HeapSlot {
  HeapObject object{FreeMarker{}};
  uint32_t refcount = 0;
  // For a str: what is known of its code points (cont/str_index.h); zero when freed. It sits
  // in the slot's padding, so slots keep their size.
  mutable uint8_t text_shape = 0;
  // For a tuple: it holds nothing through which a reference could lead back to it (texts,
  // numbers, None, tuples of this kind), so it cannot be part of a cycle and does not advance
  // the collector's counter. Set whenever a tuple is stored; also in the padding.
  uint8_t acyclic_tuple = 0;
  // For a str: its index hash is in the heap's str_hashes at this slot's number. Cleared
  // when a str is made in the slot and when its text grows in place.
  mutable uint8_t str_hash_known = 0;

  HeapKind kind() const { return kind_of(object); }
  bool is_free() const { return object.index() == kHeapKindCount; }
};
static_assert(sizeof(HeapSlot) == 48, "a slot stays within its 48 bytes");

// The slot vector: one flat array inside an address range reserved when the store is made
// and committed a block at a time as it grows, so that a slot never moves (a payload pointer
// taken from heap_get stays valid across later allocations, until that object is freed) and
// reaching a slot from its index is a single load off the base.
class SlotStore {
 public:
  // Slots committed at a time within the first 2 MB (whole huge pages after it); the
  // reservation is sized for kMaxSlots.
  static constexpr size_t kBlockSlots = size_t{1} << 12;
  static constexpr size_t kMaxSlots = size_t{1} << 28;

  SlotStore() = default;
  SlotStore(const SlotStore&) = delete;
  SlotStore& operator=(const SlotStore&) = delete;
  SlotStore(SlotStore&& other) noexcept;
  SlotStore& operator=(SlotStore&& other) noexcept;
  ~SlotStore();

  size_t size() const { return size_; }
  [[gnu::always_inline]] HeapSlot& operator[](size_t i) { return base_[i]; }
  [[gnu::always_inline]] const HeapSlot& operator[](size_t i) const { return base_[i]; }
  // Throws std::bad_alloc when the reservation is used up or cannot be committed.
  HeapSlot& push_back(HeapSlot&& slot);
  // A new last slot holding a payload of kind P with count 1, built in place.
  template <class P, class T>
  HeapSlot& emplace_back(T&& payload) {
    if (size_ == committed_) grow();
    HeapSlot* s = new (base_ + size_)
        HeapSlot{HeapObject(std::in_place_type<P>, std::forward<T>(payload)), 1};
    ++size_;
    return *s;
  }
  // At the end of the process: the slots' payloads are not destroyed one by one (the memory
  // goes back with the process) except those whose destruction is seen outside it.
  void abandon_at_exit() { abandoned_ = true; }
  // The last block of the reservation is kept back, so that when every other slot is taken
  // the MemoryError that says so can still be made; opened for that, closed again after.
  void open_spare(bool open) { spare_open_ = open; }

 private:
  void release();
  void grow();

  HeapSlot* base_ = nullptr;
  size_t size_ = 0;
  size_t committed_ = 0;  // slots whose pages are writable
  size_t reserved_ = 0;   // slots the address range holds
  size_t committed_bytes_ = 0;
  bool abandoned_ = false;
  bool spare_open_ = false;
};

inline constexpr uint64_t kCollectionDisabled = ~uint64_t{0};
inline constexpr uint64_t kInitialCollectionThreshold = 10000;

struct Heap {
  Heap();

  SlotStore slots;
  std::vector<uint32_t> free_list;  // a stack: the last index freed is reused first
  HashRegistry registry;

  // Collector state: counted allocations since the last collection, the threshold that
  // triggers one (kCollectionDisabled: never), the threshold restored by gc.enable(), and
  // the totals of runs and of objects they freed.
  uint64_t alloc_counter = 0;
  uint64_t threshold = kInitialCollectionThreshold;
  uint64_t saved_threshold = kInitialCollectionThreshold;
  uint64_t collections = 0;
  uint64_t collected_total = 0;
  // Every allocation of any kind, for the tools' --stats.
  uint64_t allocations_total = 0;
  // Advanced by every class creation and every store into a class's attributes; cached
  // class-attribute lookups are valid only for the epoch they were made in.
  uint64_t class_epoch = 0;

  // Shared attribute names (intern_attr_name); node-based, so names never move.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<InternedName, NameHash, std::equal_to<>> names;
  // "__vp_value__", under which an instance of a builtin type's subclass keeps its builtin
  // value: interned with the heap, so that finding it is a pointer test on the name summary.
  SharedName vp_value_name = nullptr;

  // Code-point indexes of long non-ASCII strs, by slot (cont/str_index.h); an entry lives
  // exactly as long as its str.
  struct TextIndex {
    // Sixteen code points: the byte offset of the first and, two bits each, the widths of all
    // sixteen less one, so that any position in the block is found without walking the text.
    struct Block {
      uint32_t offset;
      uint32_t widths;
    };
    uint64_t chars = 0;
    std::vector<Block> blocks;
    // The text's bytes per code point in 16.16 fixed point: where a position's bytes most
    // likely are, so that they can be fetched while its block is read.
    uint32_t mean_width = 0;
    uint8_t width = 0;  // when every code point has this many bytes (the blocks are empty)
  };
  mutable std::unordered_map<uint32_t, TextIndex> text_indexes;
  // The entry of text_indexes last looked up, so that a loop over one text's positions finds
  // it without a hash-table probe; cleared when that slot's entry goes.
  mutable uint32_t last_text_slot = ~uint32_t{0};
  mutable const TextIndex* last_text_index = nullptr;
  // The index hashes of strs used as keys, by slot, valid where the slot's str_hash_known is
  // set (str_index_hash): a key looked up again is not hashed again.
  mutable std::vector<uint64_t> str_hashes;
  // Hashes and keys of tuples used as dict keys and set elements (dict_key.h); filled through
  // const lookups.
  mutable TupleKeyCache tuple_keys;

  // Field formats of up to 8 bytes parsed lately, by their text (format_spec_of): the format
  // of an f-string field or a str.format template met again in a loop is not parsed again.
  struct FormatSpecMemo {
    uint64_t text = 0;  // the format's bytes, zero-padded
    uint8_t size = 0xFF;  // no format has this size: the entry is empty
    FormatSpec spec;
  };
  static constexpr size_t kFormatSpecMemos = 64;
  mutable std::array<FormatSpecMemo, kFormatSpecMemos> format_specs;

  // Working storage of the collector, kept between runs.
  std::vector<int64_t> gc_work;
  std::vector<uint32_t> gc_stack;

  // The attribute buffers of freed instances, emptied, when they are small, for the next ones
  // (heap_new_instance): an instance made and dropped in a loop then costs no allocation for
  // its attributes. Bounded, but high enough that a program dropping a list of 100 000 objects
  // and making the next batch takes them back from here instead of from a malloc heap
  // fragmented by the frees.
  static constexpr size_t kPooledInstanceAttrs = size_t{1} << 17;
  static constexpr size_t kPooledAttrCapacity = 32;
  std::vector<AttrList> instance_attrs;
  // Likewise the item buffers of freed lists that had room for a few items, emptied, for the
  // lists the run loop builds from its stack (heap_new_list_of_words): a small list made and
  // dropped in a loop, or made empty and filled, then costs no allocation for its items.
  static constexpr size_t kPooledListBuffers = 4096;
  static constexpr size_t kPooledListCapacity = 16;
  std::vector<std::vector<Value>> list_buffers;

  // The states of freed generators, emptied, their saved-slot buffers kept: a generator made
  // and finished in a loop (a coroutine awaited, a generator expression) costs no allocation
  // for them.
  static constexpr size_t kPooledGeneratorStates = 4096;
  std::vector<std::unique_ptr<GeneratorState>> generator_states;

  // Reused by heap_free_object; `freeing` guards it.
  std::vector<Value> worklist;
  bool freeing = false;

  size_t live_count() const { return slots.size() - free_list.size(); }
};

// Stores the object with count 1 and returns its handle. Never fails.
Value heap_alloc_object(Heap& heap, HeapObject&& object);

namespace heap_detail {
// Kinds that can never be part of a reference cycle do not advance the collector's counter.
template <class P>
inline constexpr bool kNeverCounted =
    std::is_same_v<P, StrObject> || std::is_same_v<P, BytesObject> ||
    std::is_same_v<P, ByteArrayObject> || std::is_same_v<P, BigIntObject> ||
    std::is_same_v<P, BuiltinObject> || std::is_same_v<P, RangeObject> ||
    std::is_same_v<P, HostObjectData> || std::is_same_v<P, ModuleObject>;
// A tuple counts only when it may hold something other than texts, big integers and tuples
// that do not count.
inline bool tuple_counts(const Heap& heap, std::span<const Value> items);
Value append_slot(Heap& heap, HeapObject&& object);
}  // namespace heap_detail

// heap_alloc_object for a payload of a known kind, built straight into its slot.
template <class T>
Value heap_alloc(Heap& heap, T&& payload) {
  using P = std::remove_cvref_t<T>;
  ++heap.allocations_total;
  if constexpr (std::is_same_v<P, ClassObject>) ++heap.class_epoch;
  [[maybe_unused]] bool counted = true;
  if constexpr (std::is_same_v<P, TupleObject>) {
    counted = heap_detail::tuple_counts(heap, payload.items);
    if (counted) ++heap.alloc_counter;
  } else if constexpr (!heap_detail::kNeverCounted<P>) {
    ++heap.alloc_counter;
  }
  uint32_t index;
  HeapSlot* slot;
  if (heap.free_list.empty()) {
    index = static_cast<uint32_t>(heap.slots.size());
    slot = &heap.slots.template emplace_back<P>(std::forward<T>(payload));
  } else {
    index = heap.free_list.back();
    heap.free_list.pop_back();
    slot = &heap.slots[index];
    // A slot on the free list holds the free marker, which has nothing to destroy: the
    // payload is built over it without the variant's general reset.
    ::new (&slot->object) HeapObject(std::in_place_type<P>, std::forward<T>(payload));
    slot->refcount = 1;
    if constexpr (std::is_same_v<P, StrObject>) slot->str_hash_known = 0;
  }
  if constexpr (std::is_same_v<P, TupleObject>) slot->acyclic_tuple = !counted;
  return Value::handle(index);
}
// Frees the slot and, transitively, every object whose last reference it held.
void heap_free_object(Heap& heap, uint32_t slot);
// Releases the owned buffers of a payload without touching any count.
void drop_heap_object(HeapObject&& object);
// A freed slot forgets what was known of its str's code points.
inline void forget_text_shape(Heap& heap, uint32_t slot) {
  HeapSlot& s = heap.slots[slot];
  if (s.text_shape == 0) return;
  if (!heap.text_indexes.empty()) heap.text_indexes.erase(slot);
  if (heap.last_text_slot == slot) {
    heap.last_text_slot = ~uint32_t{0};
    heap.last_text_index = nullptr;
  }
  s.text_shape = 0;
}

// The live slot behind a handle; null for non-handles, out-of-range indices and free slots.
// These small accessors are forced inline: the run loop is one function too large for the
// compiler's own inlining limits, and it calls them on every object it touches.
//
// A handle's word is its tag and the slot index, nothing between them (Value::handle), so one
// unsigned compare of the word less the tag rejects every other kind of value and every index
// past the end at once.
[[gnu::always_inline]] inline uint64_t handle_index(Value v) { return v.bits - Value::kTagHandle; }
[[gnu::always_inline]] inline HeapSlot* heap_slot(Heap& heap, Value v) {
  const uint64_t i = handle_index(v);
  if (i >= heap.slots.size()) return nullptr;
  HeapSlot& s = heap.slots[i];
  return s.is_free() ? nullptr : &s;
}
[[gnu::always_inline]] inline const HeapSlot* heap_slot(const Heap& heap, Value v) {
  return heap_slot(const_cast<Heap&>(heap), v);
}

[[gnu::always_inline]] inline HeapKind heap_kind(const Heap& heap, Value v) {
  const uint64_t i = handle_index(v);
  return i < heap.slots.size() ? heap.slots[i].kind() : HeapKind::Free;
}

namespace heap_detail {
// Whether a tuple holding v may be part of a cycle on its account.
[[gnu::always_inline]] inline bool item_counts(const Heap& heap, Value v) {
  if (!v.is_handle()) return false;
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return true;
  const HeapKind k = s->kind();
  if (k == HeapKind::Str || k == HeapKind::Bytes || k == HeapKind::BigInt) return false;
  return !(k == HeapKind::Tuple && s->acyclic_tuple);
}
inline bool tuple_counts(const Heap& heap, std::span<const Value> items) {
  for (Value v : items)
    if (item_counts(heap, v)) return true;
  return false;
}
}  // namespace heap_detail

// A new tuple of the n words at `words`, whose references it takes over, built straight into
// its slot. Small enough to be inlined where the run loop builds tuples from its stack.
[[gnu::always_inline]] inline Value heap_new_tuple_of_words(Heap& heap, const uint64_t* words,
                                                            size_t n) {
  bool counted = false;
  for (size_t i = 0; i < n && !counted; ++i)
    counted = heap_detail::item_counts(heap, Value::from_bits(words[i]));
  ++heap.allocations_total;
  if (counted) ++heap.alloc_counter;
  uint32_t index;
  HeapSlot* slot;
  if (heap.free_list.empty()) {
    index = static_cast<uint32_t>(heap.slots.size());
    slot = &heap.slots.template emplace_back<TupleObject>(
        TupleObject{TupleItems(reinterpret_cast<const Value*>(words), n)});
  } else {
    index = heap.free_list.back();
    heap.free_list.pop_back();
    slot = &heap.slots[index];
    // As in heap_alloc: the free marker has nothing to destroy.
    ::new (&slot->object)
        HeapObject(std::in_place_type<TupleObject>, TupleObject{TupleItems(reinterpret_cast<const Value*>(words), n)});
    slot->refcount = 1;
  }
  slot->acyclic_tuple = !counted;
  return Value::handle(index);
}

// The payload of kind T behind a handle, or null. A free slot holds no payload of any kind,
// so the kind test alone also turns freed slots away.
template <class T>
[[gnu::always_inline]] inline T* heap_get(Heap& heap, Value v) {
  static_assert(!std::is_same_v<T, FreeMarker>);
  const uint64_t i = handle_index(v);
  if (i >= heap.slots.size()) return nullptr;
  HeapObject* const object = &heap.slots[i].object;
  // A slot's address is never null; said so, get_if keeps only its kind test.
  if (object == nullptr) __builtin_unreachable();
  return std::get_if<T>(object);
}
template <class T>
[[gnu::always_inline]] inline const T* heap_get(const Heap& heap, Value v) {
  return heap_get<T>(const_cast<Heap&>(heap), v);
}

// Ignores non-handles, out-of-range indices and free slots.
[[gnu::always_inline]] inline void incref(Heap& heap, Value v) {
  if (HeapSlot* s = heap_slot(heap, v)) ++s->refcount;
}

// Whether any of the eight words at p is a handle: one pass the compiler turns into vector
// compares, so that runs of numbers, None and bools (most of many lists) are passed over
// eight at a time by the loops that count items up or down.
[[gnu::always_inline]] inline bool any_handle_in_8(const Value* p) {
  uint32_t any = 0;
  for (int k = 0; k < 8; ++k) any |= static_cast<uint32_t>((p[k].bits >> 48) == (Value::kTagHandle >> 48));
  return any != 0;
}

// incref of every item of a sequence.
inline void incref_items(Heap& heap, std::span<const Value> items);

// One more reference to a value held counted (an attribute's value, or a word of the run
// loop's stack or a module global that owns its reference): its slot cannot be free, so only
// the handle test is made. Whether the value is a handle.
[[gnu::always_inline]] inline bool incref_held(Heap& heap, Value v) {
  const uint64_t i = handle_index(v);
  if (i >= heap.slots.size()) return false;
  ++heap.slots[i].refcount;
  return true;
}

// The end of a release that found a count below 2 in slot i: a live object is freed; a freed
// slot (whose count is 0) is left alone.
inline void release_last(Heap& heap, uint32_t i) {
  if (!heap.slots[i].is_free()) heap_free_object(heap, i);
}

// Frees the slot of a super object whose one reference the caller held, handing the caller
// the two references the object kept (it reads them first): nothing else can die with it, so
// no cascade runs. A super() call's object lives only until its method is entered, and this
// is most of what that costs.
inline void heap_free_super_slot(Heap& heap, uint32_t index) {
  HeapSlot& slot = heap.slots[index];
  static_assert(std::is_trivially_destructible_v<SuperObject>);
  // The collector's counter follows the live containers, as in every other free.
  if (heap.alloc_counter != 0) --heap.alloc_counter;
  if (!heap.registry.empty()) heap.registry.forget(heap, Value::handle(index), HeapKind::Super, Value{0});
  ::new (&slot.object) HeapObject(FreeMarker{});
  slot.refcount = 0;
  heap.free_list.push_back(index);
}

inline void incref_items(Heap& heap, std::span<const Value> items) {
  const Value* p = items.data();
  const Value* const end = p + items.size();
  for (; end - p >= 8; p += 8)
    if (any_handle_in_8(p))
      for (int k = 0; k < 8; ++k) incref(heap, p[k]);
  for (; p < end; ++p) incref(heap, *p);
}

// Releases one reference; the last one frees the object. Ignores what incref ignores: a
// freed slot's count is 0, so only the path that frees needs to tell it from a live one.
inline void value_decref(Heap& heap, Value v) {
  const uint64_t i = handle_index(v);
  if (i >= heap.slots.size()) return;
  HeapSlot& s = heap.slots[i];
  if (s.refcount >= 2) {
    --s.refcount;
    return;
  }
  release_last(heap, static_cast<uint32_t>(i));
}

// value_decref by slot index.
inline void decref(Heap& heap, uint32_t slot) {
  value_decref(heap, Value::handle(slot));
}

// Replaces an exception's arguments with `args` (references it now owns) and releases the old
// ones and the `args` tuple made of them, so the next read of `args` builds it anew.
void replace_exception_args(Heap& heap, ExceptionRecord& rec, std::vector<Value> args);

// An integer in normal form: a small int when it fits 48 bits, else a new BigInt object.
Value bigint_to_value(Heap& heap, BigInt&& value);
// The integer of a bool, small int or BigInt; none for other values.
std::optional<BigInt> value_to_bigint(const Heap& heap, Value v);

// The heap's shared copy of an attribute name, made on first use.
SharedName intern_attr_name(Heap& heap, std::string_view text);
// The str object of an interned name (a new reference), shared by every read of the name as
// a dict key, so that reading a namespace as a dict makes no str per key.
Value attr_name_str(Heap& heap, SharedName name);

// Convenience constructors for the common kinds (each returns a new reference).
Value heap_new_str(Heap& heap, std::string text);
// A new str of a copy of `text`, built straight into its slot.
Value heap_new_str_from(Heap& heap, std::string_view text);
Value heap_new_list(Heap& heap, std::vector<Value> items);   // takes over the items' references
// A new list of the n words at `words`, whose references it takes over, its buffer taken from
// those of freed lists when it is small.
Value heap_new_list_of_words(Heap& heap, const uint64_t* words, size_t n);
Value heap_new_tuple(Heap& heap, std::vector<Value> items);  // takes over the items' references
Value heap_new_tuple(Heap& heap, std::initializer_list<Value> items);  // the same
// A new ordinary instance of `cls` (which names it; "object" when `cls` is the zero word, the
// only case that takes a record), without attributes, its attribute buffer taken from those of
// freed instances when there are some; takes over a reference to `cls`.
Value heap_new_instance(Heap& heap, Value cls);

}  // namespace vorara_max
