// The execution state of a machine: loaded code objects, the value stack, call frames, the
// instruction location and the bookkeeping of tasks, generators and the debugger.
//
// `Machine` derives from `MachineExec`, so every loop and instruction reaches these fields
// directly on the machine.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorara-max/machine/library.h"
#include "vorara-max/objects.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct ClassLookupCache;
struct HostCallContext;

inline constexpr uint64_t kStackSlots = 65536;
inline constexpr size_t kMaxFrames = 1000;
inline constexpr uint32_t kSliceBudget = 20000;
inline constexpr size_t kMaxCodeObjects = 65535;
// Local and global type codes: an object slot holds a Value, any other code a raw word.
inline constexpr uint8_t kObjectType = 7;

// One record per code byte: at an instruction start its operand bytes, the opcode (255 for an
// extended instruction, whose 16-bit code then fills operand bytes 0 and 1), its length, the
// run loop's handler for it and its inline cache; zeros everywhere else, so a length of 0
// marks the middle of an instruction. One more record past the end stands for falling off
// the function's last instruction.
struct DecodedInstruction {
  uint8_t operand[8] = {};
  uint8_t operand_tail[2] = {};
  uint8_t opcode = 0;
  uint8_t length = 0;
  uint8_t handler = 0;  // fixed when the code is decoded (machine/loop.cpp)
  uint8_t spare = 0;    // a RET's: 1 when its function returns a value
  uint16_t cache = 0;  // index into DecodedCode::caches (keyword_plans for a BUILD_DICT)
};
static_assert(sizeof(DecodedInstruction) == 16);

// What one instruction remembers between its runs: the receiver it last saw (a class slot or
// a value kind), the class epoch that answer belongs to, and where the answer lives. Every
// hit checks all of these again, so a stale entry only costs a miss.
//
// Attribute instructions also remember, in `checked`, what they found of the class `key` in
// `epoch`: kClassPlain, that it has none of the hooks or descriptors the instruction must
// leave to the general path (so a hit compares the instance's class word and the epoch
// instead of reading the class), and kClassLooked, that `owner`/`index`/`aux` hold the
// answer of the class lookup. A class attribute store, a class created or freed all advance
// the epoch, and an instance whose class is another has another class word.
// GETATTR and SETATTR set `key` and `epoch` only together with kClassPlain, so for them a
// matching class word and epoch already mean a plain class; they also keep their own `name`
// then, so that a hit tests the entry at `index` against it without reading the name list.
inline constexpr uint32_t kClassPlain = 1;
inline constexpr uint32_t kClassLooked = 2;
// A GETATTR's note alone in `checked`: the instruction read plain class data through a class
// object (Direction.FORWARD), the class's slot in `index`, where the lookup found the name in
// `owner`/`aux` (its position + 1). `key` and `alt_key` then hold kNoAltKey, which no
// instance's class matches, so the instance paths never take the entry for theirs.
inline constexpr uint32_t kClassData = 4;
// A GETATTR's note beside kClassPlain | kClassLooked: the name is a namedtuple field of the
// class `key`, read by the getter whose record `target` holds, and instances of that class
// seen so far held no attribute but the tuple they wrap; a hit of such an instance takes the
// item without walking the instance's attributes or the class's answer again.
inline constexpr uint32_t kTupleField = 8;
// A CALL_METHOD's note beside kClassLooked: the function record in `target` binds this call's
// positional arguments and self exactly (no star parameter, no cells, no default needed, its
// code found), so a hit enters it on the straight path after the frame and stack limits;
// `aux` then keeps the method name's bit position in an instance's attribute-name summary.
inline constexpr uint32_t kCallStraight = 1u << 8;
// A CALL_METHOD's `index` beside kClassLooked and no function in `target`: the lookup found
// nothing of the name along the class's order (a builtin base's method, or no method at all).
inline constexpr uint32_t kNoClassEntry = ~uint32_t{0};
// No class slot: the value of `alt_key` when a cache knows of no second class.
inline constexpr uint32_t kNoAltKey = ~uint32_t{0};
// What an attribute instruction found of one class; see InlineCache.
struct InlineCacheEntry {
  uint64_t epoch = ~uint64_t{0};
  uint32_t key = 0;
  uint32_t index = 0;
  uint32_t owner = 0;
  uint32_t aux = 0;
  const void* target = nullptr;
  uint32_t checked = 0;
  // GETATTR and SETATTR: the class the entry held before `key`, when it too was found free of
  // hooks and descriptors in `epoch` (else kNoAltKey). At a site that reads or replaces own
  // attributes only (`checked` is kClassPlain alone) and sees instances of two classes in turn
  // (a base class's method run on objects of two subclasses), a miss on the other class swaps
  // the two keys, without a lookup or a walk of the spares: the own attribute is found at
  // `index` by its name, whatever the class. What `checked` notes beyond kClassPlain belongs
  // to `key` alone.
  uint32_t alt_key = kNoAltKey;
};
static_assert(sizeof(InlineCacheEntry) == 40);
// An instruction's cache: the entry its hit paths read, and spare entries about the classes it
// saw before, most recent first, so that a site seeing instances of a few classes in turn (a
// base class's method called on objects of its subclasses, a super() call inside a chain of
// overrides) finds each class's answer without a lookup. Only the miss paths consult the
// spares: one that answers for the instance's class in the current epoch, with the note the
// path needs, becomes the entry and the entry the first spare; otherwise the entry being
// replaced becomes the first spare when it still holds, and the oldest spare is dropped. The
// hit paths read the entry alone, so a site that sees one class pays nothing for the spares.
inline constexpr size_t kInlineCacheSpares = 3;
// Copies an entry field by field. A site that sees instances of a few classes in turn moves
// entries at every change of class, so this is a hot path of ordinary class hierarchies; as
// whole-struct assignments the compiler may copy through a string move (`rep movs`) or turn
// the shift of the spares into a memmove call wherever it takes the block for a cold one
// (a profile-guided build does so by its counts), and either costs more than the lookup the
// spare saves. Field stores stay plain register moves under any layout.
[[gnu::always_inline]] inline void copy_cache_entry(InlineCacheEntry& to,
                                                    const InlineCacheEntry& from) {
  to.epoch = from.epoch;
  to.key = from.key;
  to.index = from.index;
  to.owner = from.owner;
  to.aux = from.aux;
  to.target = from.target;
  to.checked = from.checked;
  to.alt_key = from.alt_key;
}
struct InlineCache : InlineCacheEntry {
  SharedName name = nullptr;  // GETATTR/SETATTR: the instruction's attribute name
  InlineCacheEntry spares[kInlineCacheSpares];

  // Makes the spare that answers for class slot `class_slot` in `current_epoch` with all of
  // `note`'s bits in its `checked` the entry (and, when `owner_slot` is given, whose `owner`
  // is that slot). Inlined by force: the run loop's attribute and super() steps take it on
  // their straight path, and a link that optimises the VM as a whole left it a call there.
  [[gnu::always_inline]] bool take_spare(uint32_t class_slot, uint64_t current_epoch,
                                         uint32_t note,
                                         std::optional<uint32_t> owner_slot = std::nullopt) {
    for (size_t i = 0; i < kInlineCacheSpares; ++i) {
      const InlineCacheEntry& s = spares[i];
      if (s.key != class_slot || s.epoch != current_epoch || (s.checked & note) != note ||
          (owner_slot && s.owner != *owner_slot))
        continue;
      InlineCacheEntry found;
      copy_cache_entry(found, s);
      shift_spares(i);
      copy_cache_entry(*this, found);
      return true;
    }
    return false;
  }
  // Keeps the entry as the first spare, before it is refilled, when it holds in `current_epoch`.
  void keep_as_spare(uint64_t current_epoch) {
    if (epoch != current_epoch) return;
    shift_spares(kInlineCacheSpares - 1);
  }

 private:
  // Moves spares 0 .. `last` - 1 one place on (spare `last` is dropped) and the entry into
  // spare 0: the most recent first.
  // Written out for the three spares, so that no build keeps a loop with a counted bound here.
  static_assert(kInlineCacheSpares == 3);
  [[gnu::always_inline]] void shift_spares(size_t last) {
    if (last == 2) copy_cache_entry(spares[2], spares[1]);
    if (last >= 1) copy_cache_entry(spares[1], spares[0]);
    copy_cache_entry(spares[0], *this);
  }
};

// What a keyword call site found when it last bound its keywords in place: for the parameter
// layout numbered `layout` (KeywordLayout::serial), `given` parameters filled before the
// keywords, and the keyword names in `names` (constant objects of the running code, so the
// same word is the same name for as long as the code lives), per parameter slot from `given`
// on the keyword that fills it, or kNoKeyword for one its default, *args or **kwargs fills;
// bit j of `to_dict` is set for keyword j, which the **kwargs dict takes. Any other call at
// the site matches the names against the parameters again and keeps its own answer.
struct KeywordPlan {
  static constexpr size_t kMaxKeywords = 8;
  static constexpr uint8_t kNoKeyword = 0xFF;
  uint64_t layout = 0;  // 0: nothing kept
  uint64_t names[kMaxKeywords] = {};
  uint8_t from[KeywordLayout::kMaxSlots] = {};
  uint8_t to_dict = 0;
  uint8_t count = 0;  // keywords
  uint8_t given = 0;
  // `names` (all `count` of them) were found among the code's constants.
  bool constant_names = false;
  // The site once named a keyword with an object that is no constant: it keeps no plan.
  bool unplanned = false;
};

struct DecodedCode {
  std::vector<DecodedInstruction> at;  // indexed by byte offset, one past the end included
  mutable std::vector<InlineCache> caches;
  // A BUILD_DICT's `cache` indexes these instead: the binding plan of the keyword call it
  // feeds, when it does.
  mutable std::vector<KeywordPlan> keyword_plans;
  // The byte length of the code (at.size() - 1), kept by prepare_loop_code. The loop's own
  // jumps never read it (their targets are proven when the code is prepared); a pc set from
  // outside the loop is checked against it.
  uint64_t byte_length = 0;
  uint64_t length() const { return byte_length; }
};

struct FunctionCode {
  uint8_t param_count = 0;
  uint8_t result = 0;  // 0 returns nothing, 7 an object, other codes a raw word
  uint8_t max_stack = 0;
  // Every parameter is an object (and a local): the function can be called as a value.
  bool object_params = false;
  // The stack slots a frame of the function may use: its locals and its operand stack.
  uint32_t frame_words = 0;
  // Every local after the parameters is an object, so each starts as the unbound word.
  bool object_locals = false;
  // Otherwise the raw locals (which start as zero words) among the first 64, one bit each by
  // local index, when no later local is raw; `raw_locals_listed` says whether that holds.
  bool raw_locals_listed = false;
  uint64_t raw_locals = 0;
  std::vector<uint8_t> local_types;  // parameters first
  std::shared_ptr<const DecodedCode> code;
};

struct NativeImport {
  std::string name;
  std::vector<uint8_t> params;
  uint8_t result = 0;
};

// A default whose value a module global supplies once it is bound. `position` names a
// positional default; otherwise `keyword` names the keyword-only parameter.
struct LateDefault {
  std::optional<size_t> position;
  std::string keyword;
  std::string global;
  Value function;  // one reference held
};

// The methods of exact lists, dicts and sets that CALL_METHOD answers in the run loop.
enum class BuiltinMethodCode : uint8_t {
  None = 0, Append = 1, Get = 2, Add = 3, Discard = 4, Remove = 5, Setdefault = 6,
  Keys = 7, Values = 8, Items = 9
};
inline BuiltinMethodCode builtin_method_code(std::string_view name) {
  if (name == "append") return BuiltinMethodCode::Append;
  if (name == "keys") return BuiltinMethodCode::Keys;
  if (name == "values") return BuiltinMethodCode::Values;
  if (name == "items") return BuiltinMethodCode::Items;
  if (name == "get") return BuiltinMethodCode::Get;
  if (name == "setdefault") return BuiltinMethodCode::Setdefault;
  if (name == "add") return BuiltinMethodCode::Add;
  if (name == "discard") return BuiltinMethodCode::Discard;
  if (name == "remove") return BuiltinMethodCode::Remove;
  return BuiltinMethodCode::None;
}

// One loaded image. Every heap handle stored here owns one reference.
struct CodeObject {
  std::optional<Value> module_object;
  std::vector<FunctionCode> functions;
  std::vector<NativeImport> natives;
  std::vector<SharedName> names;  // the name list, interned in the heap's name table
  // Parallel to `names`: which method of the builtin containers the run loop answers itself
  // when a name is called as a method (BuiltinMethodCode), fixed when the image is loaded.
  std::vector<uint8_t> method_codes;
  // Parallel to `names`: the str method of each name (StrMethod), fixed when the image is
  // loaded, so that a method call on a str finds its method by number.
  std::vector<uint8_t> str_method_codes;
  // Parallel to `names`: the list method of each name (ListMethodCode), fixed when the image
  // is loaded, so that a method call on a list finds its method by number.
  std::vector<uint8_t> list_method_codes;
  std::string module_name;
  std::vector<Value> globals;
  std::vector<uint8_t> global_owned;
  std::vector<uint8_t> global_types;  // kObjectType for object globals
  std::vector<Value> constants;
  std::vector<std::optional<Value>> builtin_fallbacks;  // parallel to `names`
  std::vector<std::string> global_names;
  std::vector<std::pair<std::string, Value>> functions_by_name;
  std::vector<std::string> function_names;  // qualified names by function index; 0 the body
  // The loader's object of each named function by function index (borrowed from
  // functions_by_name; none where there is none): every reference to a function is one object.
  std::vector<Value> function_objects;
  // The last function value made for each top-level function or method (one reference held):
  // a reference with the same defaults gets the same object, so `f is f` holds and attributes
  // set on a function stay with it.
  std::vector<Value> function_values;
  std::vector<uint8_t> function_value_kept;  // which functions have such a value
  std::vector<LateDefault> late_defaults;
  // Reads of the module's attributes from outside (`module.name`): each name's first index in
  // global_names and in functions_by_name (UINT32_MAX: none), made on the first such read and
  // made again if either list has grown since.
  std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>> attr_index;
  size_t attr_index_globals = SIZE_MAX;
  size_t attr_index_functions = SIZE_MAX;
  bool initialised = false;
};

// `code` borrows the decoded array its code object holds; code objects live as long as the
// machine.
// CallFrame::is_init marks: 1 an __init__ entered for a class call, 2 and 3 a __str__ or
// __repr__ entered for str() or repr(), 4 a generator frame resumed by a for loop, 5 a
// generator frame resumed by the YIELD_FROM of the generator frame below it, 6 a generator
// frame resumed by a send() or __next__() call of the frame below it; 17 a generator frame
// that native code runs to its end for all its items (list(g), sum(g) …): each yield adds its
// value to the run's list and the frame goes on at once, as if resumed with None.
inline constexpr uint8_t kFrameForLoopGenerator = 4;
inline constexpr uint8_t kFrameYieldFromGenerator = 5;
inline constexpr uint8_t kFrameCalledGenerator = 6;
inline constexpr uint8_t kFrameCollectedGenerator = 17;
struct CallFrame {
  std::vector<HandlerRecord> handlers;
  const DecodedCode* code = nullptr;
  uint64_t pc = 0;
  uint64_t locals_start = 0;
  uint64_t locals_end = 0;
  uint16_t module = 0;
  uint16_t function = 0;
  uint8_t is_init = 0;
};

// The machine's frames, innermost last. The records stay in place when popped, so a push only
// stores into room kept from earlier pushes (a frame's handler list keeps its buffer for the
// next frame of that depth) and a pop is a decrement; the room grows out of line, moving the
// records as a vector's growth would.
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;

  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return end_ == begin_; }
  // Whether size() >= kMaxFrames, by one compare of the end with a bound kept beside it.
  bool at_depth_limit() const { return reinterpret_cast<uintptr_t>(end_) >= depth_bound_; }
  CallFrame& operator[](size_t i) { return begin_[i]; }
  const CallFrame& operator[](size_t i) const { return begin_[i]; }
  CallFrame& back() { return end_[-1]; }
  const CallFrame& back() const { return end_[-1]; }
  CallFrame& front() { return *begin_; }
  const CallFrame& front() const { return *begin_; }
  CallFrame* begin() { return begin_; }
  CallFrame* end() { return end_; }
  const CallFrame* begin() const { return begin_; }
  const CallFrame* end() const { return end_; }

  // A new innermost frame, every field as a fresh record's.
  [[gnu::always_inline]] CallFrame& emplace_back() {
    if (end_ == limit_) [[unlikely]]
      grow();
    CallFrame& frame = *end_++;
    frame.handlers.clear();
    frame.code = nullptr;
    frame.pc = 0;
    frame.locals_start = 0;
    frame.locals_end = 0;
    frame.module = 0;
    frame.function = 0;
    frame.is_init = 0;
    return frame;
  }
  // A new innermost frame with no handlers, whose other fields the caller sets, every one:
  // the record keeps what an earlier frame left there until then.
  [[gnu::always_inline]] CallFrame& emplace_back_to_fill() {
    if (end_ == limit_) [[unlikely]]
      grow();
    CallFrame& frame = *end_++;
    frame.handlers.clear();
    return frame;
  }
  void push_back(CallFrame&& frame) { emplace_back() = std::move(frame); }
  void pop_back() { --end_; }
  // Drops the frames above `n`, or adds fresh ones up to `n`.
  void resize(size_t n) {
    while (size() > n) pop_back();
    while (size() < n) emplace_back();
  }
  void clear() { end_ = begin_; }

 private:
  [[gnu::noinline]] void grow() {
    const size_t count = size();
    room_.resize(room_.size() < 64 ? 64 : room_.size() * 2);
    begin_ = room_.data();
    end_ = begin_ + count;
    limit_ = begin_ + room_.size();
    depth_bound_ = reinterpret_cast<uintptr_t>(begin_) + kMaxFrames * sizeof(CallFrame);
  }
  std::vector<CallFrame> room_;
  CallFrame* begin_ = nullptr;
  CallFrame* end_ = nullptr;
  CallFrame* limit_ = nullptr;
  uintptr_t depth_bound_ = kMaxFrames * sizeof(CallFrame);
};

struct TaskFailure {
  std::string kind;
  std::string message;
  CodeLocation location;
  std::string task_name;
};

// Deadlines are nanoseconds on the machine's clock (machine/clock.h).
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// A wait that ends the running task's slice; kind -1 is none. The object (a lock or an event;
// for a join the awaited task id as plain bits) holds one reference when it is a handle.
struct SuspendRequest {
  int kind = -1;
  Value object = Value::none();
  uint64_t deadline = kNoDeadline;
  bool empty() const { return kind < 0; }
};

// A generator whose frame is on the machine. A for loop's resume runs that frame in the loop
// that runs the for loop: `for_exit` is then where the loop's frame goes on when the
// generator returns; a resume of native code (next(), send, …) runs it in a nested loop.
// A frame marked kFrameCollectedGenerator adds what it yields to `collected` (one reference
// each), which the native code that started the run owns.
inline constexpr uint64_t kNoForExit = ~uint64_t{0};
// `state` is the generator's state when the resume that pushed the run knew it (null
// otherwise): the run holds the generator, whose state stays where it is while it lives, so a
// yield reaches it without looking the generator up.
struct GeneratorRun {
  Value generator;
  uint64_t frame_index = 0;
  uint64_t for_exit = kNoForExit;
  std::vector<Value>* collected = nullptr;
  GeneratorState* state = nullptr;
};

// The machine's generator runs, innermost last. A push only stores into room kept from
// earlier pushes, so the run loop's resumes stay inline; the room grows out of line.
class GeneratorRunStack {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  GeneratorRun& back() { return runs_[count_ - 1]; }
  const GeneratorRun& back() const { return runs_[count_ - 1]; }
  GeneratorRun& operator[](size_t i) { return runs_[i]; }
  [[gnu::always_inline]] void push_back(const GeneratorRun& run) {
    if (count_ == room_) [[unlikely]]
      grow();
    runs_[count_++] = run;
  }
  void pop_back() { --count_; }
  // Only ever shrinks: the runs above `n` are dropped.
  void resize(size_t n) { count_ = n < count_ ? n : count_; }
  void clear() { count_ = 0; }

 private:
  [[gnu::noinline]] void grow() {
    runs_.resize(runs_.size() * 2 + 16);
    room_ = runs_.size();
  }
  std::vector<GeneratorRun> runs_;
  size_t count_ = 0;
  size_t room_ = 0;  // runs_.size(), kept so that a push compares without dividing
};

// A green task of the run queue. Until its first slice it carries the start request (target,
// arguments, keywords; one reference each); afterwards its saved frames and stack slots,
// relative to the stack base of the slice that saved them.
struct VmTask {
  SuspendRequest wait;
  std::string name;
  std::vector<CallFrame> frames;
  std::vector<std::pair<uint64_t, uint8_t>> stack;
  std::vector<GeneratorRun> generator_runs;
  // The except and finally blocks its frames were in when it was suspended, outermost first.
  std::vector<SuspendedHandler> handling;
  CodeLocation location;
  bool started = false;
  Value target = Value::none();
  std::vector<Value> args;
  std::vector<std::pair<std::string, Value>> kwargs;
  uint64_t not_before = kNoDeadline;  // kNoDeadline: runnable at once
  uint64_t id = 0;
  // The host's call context the task was created under; each slice runs in it.
  std::shared_ptr<const HostCallContext> call_context;
};

// A deferred call of tv.ui for the host's loop; one reference each.
struct UiCall {
  Value callable;
  std::vector<Value> args;
};

enum class StepMode : uint8_t { Into = 0, Over = 1, Out = 2, None = 255 };

struct CodeLocationHash {
  size_t operator()(const CodeLocation& l) const {
    return std::hash<uint64_t>()(l.pc * 0x9E3779B97F4A7C15ull ^ (uint64_t{l.module} << 16 | l.function));
  }
};
struct CodeLocationEqual {
  bool operator()(const CodeLocation& a, const CodeLocation& b) const {
    return a.pc == b.pc && a.module == b.module && a.function == b.function;
  }
};
// Where a step command started, and where the debugger last stopped.
struct DebugPoint {
  uint64_t depth = 0;  // the number of frames
  CodeLocation location;
  uint32_t line = 0;
};
// Per module, per function: (pc, line) pairs sorted by pc, each pc the start of a line.
using LineTable = std::unordered_map<uint16_t, std::vector<std::vector<std::pair<uint32_t, uint32_t>>>>;

// The zeroed block behind a machine's value stack, and its release; out of memory is
// std::bad_alloc, as `new`.
uint64_t* new_stack_block();
void free_stack_block(uint64_t* block);

struct MachineExec {
  // Code: indexed by module index; indices are never reused.
  std::vector<std::unique_ptr<CodeObject>> code_objects;

  // The value stack: a word and an owned flag per slot; `top` is the first free slot. The
  // flags follow the words in one block, so the run loop reaches both from one base. The block
  // (576 KiB) is mapped fresh for each machine: a machine touches only the part of the stack
  // its scripts reach, and making one costs no page faults up front.
  struct StackBlockFree {
    void operator()(uint64_t* block) const { free_stack_block(block); }
  };
  std::unique_ptr<uint64_t[], StackBlockFree> stack_block{new_stack_block()};
  uint64_t* const stack_words = stack_block.get();
  uint8_t* const stack_owned = reinterpret_cast<uint8_t*>(stack_block.get() + kStackSlots);
  uint64_t top = 0;

  FrameStack frames;
  CodeLocation location;
  uint32_t instruction_counter = 0;
  std::optional<Value> final_result;

  GeneratorRunStack generator_runs;
  uint8_t yielded = 0;
  std::optional<Value> stop_value;
  uint64_t nested_depth = 0;
  // Calls: nested loops started (for the tools' --stats) and the class-attribute lookups
  // cached for the heap's current class epoch.
  uint64_t nested_runs = 0;
  // The run loop's inline caches: answers found in them and answers looked up again.
  uint64_t inline_cache_hits = 0;
  uint64_t inline_cache_misses = 0;
  std::shared_ptr<ClassLookupCache> class_lookup_cache;
  // Instances last found registered as they stand (hash_keys.cpp), by handle: each answer
  // holds while the class epoch and the hash registry are those it was found under, and the
  // instance is still of that class; its hashed attribute is read again at every use.
  struct KeyAsIs {
    uint64_t key = 0;
    uint64_t epoch = ~uint64_t{0};
    uint64_t registry_version = ~uint64_t{0};
    Value cls;
    Value hook;
    int64_t hash = 0;
  };
  static constexpr size_t kKeysAsIs = 64;
  KeyAsIs keys_as_is[kKeysAsIs];

  // Green tasks (machine/tasks.h).
  SuspendRequest suspend_request;
  std::deque<VmTask> run_queue;
  std::deque<UiCall> ui_call_queue;
  uint64_t task_id_counter = 0;
  uint64_t thread_name_counter = 0;
  std::vector<uint64_t> running_task_ids;
  std::unordered_map<uint64_t, std::string> running_task_names;
  std::vector<uint64_t> finished_task_ids;
  std::vector<TaskFailure> task_failures;
  // The host's call context in force (none outside any), handed to every task created now;
  // the running task's own while a slice runs. Opaque here: the host defines it.
  std::shared_ptr<const HostCallContext> call_context;

  // Debugger. `debugger_involved` is kept true exactly while a step mode is active or the
  // breakpoint set is not empty, so the loop tests one flag per instruction.
  // `breakpoint_functions` lists (module << 16 | function) of every breakpoint, so that the
  // loop checks only frames that can stop (machine/debug_hook.h keeps it).
  StepMode step_mode = StepMode::None;
  std::unordered_set<CodeLocation, CodeLocationHash, CodeLocationEqual> breakpoints;
  bool debugger_involved = false;
  bool in_debug_hook = false;
  void (*debug_stop_hook)(Machine&) = nullptr;
  std::vector<uint32_t> breakpoint_functions;
  std::vector<uint64_t> breakpoint_pcs;  // their pcs, a filter before the set is probed
  DebugPoint step_origin;
  DebugPoint last_stop;
  LineTable line_tables;

  // Imports: the embedded library in use and the library modules loaded from it.
  ImportState imports;
};

}  // namespace vorara_max
