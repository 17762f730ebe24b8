// Machine: the interpreter state of one script-host session (the heap-related fields, the
// pending exception and the host link), and the services kept with it: builtin and host
// object interning, native module ids and values arriving from the host.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorara-max/builtin_id.h"
#include "vorara-max/heap.h"
#include "vorara-max/host.h"
#include "vorara-max/machine/state.h"
#include "vorara-max/random_mt.h"

namespace vesk_pal {
class MountTable;
}

namespace vorara_max {

// Hashes host paths with SipHash-1-3 under the per-process key: paths are names that come
// from the runtime and its peers.
struct ObjectCalls;
class Clock;

struct HostPathHash {
  size_t operator()(const HostPath& path) const;
};

struct Machine : MachineExec {
  Heap heap;

  // One shared object per builtin id and per host path; each cache holds one reference, so
  // these objects live as long as the machine.
  std::unordered_map<uint64_t, Value> builtin_cache;
  // The same objects for the ids named by their variant alone (the zero word, no handle,
  // until first made): type() and the builtin names reach them without hashing.
  std::array<Value, kBuiltinCount> plain_builtins{};
  std::unordered_map<HostPath, Value, HostPathHash> host_cache;
  // One object per system or native module name, and per value read from such a module
  // (keyed "module" NUL "name"), so that a value read twice through a module is one object.
  // One reference held per entry.
  std::unordered_map<std::string, Value> module_cache;
  std::unordered_map<std::string, Value> module_attr_cache;
  // The one-character ASCII strs that indexing makes, one shared object per character, made
  // on first use (a zero word until then); one reference held each.
  Value ascii_chars[128] = {};

  // The exception being raised: its object (one reference held) and the interned class name
  // that marks a PyErr standing for it.
  bool has_pending_exception = false;
  Value pending_exception = Value::none();
  std::string_view pending_marker;
  std::optional<Value> handled_exception;
  // One entry per except or finally block running, innermost last: the exception that was
  // handled before it began, given back when the block ends. A frame is known by its depth,
  // code and first slot. A block is the code from its handler's start up to the end of the
  // try statement, [`begin`, `end`): it has ended once its frame is gone or goes on outside
  // that range (the end of the block, a return, break or continue out of it, an exception
  // caught outside it). The machine looks when the handled exception is read and when another
  // one is caught, so running code pays nothing for it.
  struct HandledSave {
    size_t depth;
    const void* code;
    uint64_t locals_start;
    uint64_t begin;
    uint64_t end;
    std::optional<Value> previous;  // one reference held
  };
  std::vector<HandledSave> handled_saves;
  // While the host imports a project module (`host_imports` deep), the exception object that
  // ended the last failed module body run (one reference held; None when there is none), so
  // that the import can raise that very exception in the importing module.
  uint32_t host_imports = 0;
  Value last_run_exception = Value::none();
  // The object print() writes to when no file is given (sys._set_stdout); one reference held.
  std::optional<Value> stdout_redirect;
  // The script file system that mounted paths ("data:/…") reach, set by the host session
  // (none: every such path answers as not mounted); and the VM's own working directory, which
  // os.getcwd, os.chdir and os.path.abspath use instead of the process's while it is set.
  std::shared_ptr<vesk_pal::MountTable> mounts;
  std::optional<std::string> working_dir;
  // sys.argv: empty in the runtime's sessions; vorara-run sets the script and its arguments.
  std::vector<std::string> argv;

  std::shared_ptr<Host> host;
  // The call layer's services, for native method entries that call back into the machine
  // (the "__call__" of method objects); set by the call layer.
  const ObjectCalls* object_calls = nullptr;
  // Set by the host from its own thread; read every 1,024 instructions.
  std::shared_ptr<std::atomic<bool>> cancel_flag;
  // Deadlines and idle sleeps; null means the system clock (tests inject a fake one).
  std::shared_ptr<Clock> clock;
  // The random module's shared generator: unseeded until its first draw or seed().
  Mt random_mt;
  // What the decimal module's steps keep between steps (its own type): powers of ten, the
  // names they compare and where the signal entries of a context stood.
  std::shared_ptr<void> decimal_powers;
  // Memory set aside while scripts run, given back when an allocation fails so that the
  // MemoryError and its unwinding find room; taken again once the loop runs on. It is mapped
  // from the system and unmapped back to it, whatever an embedder makes of operator new or
  // malloc: the pages are never touched, and giving them back costs a checking allocator
  // nothing to poison (every host session and every script run takes one).
  struct ReserveFree {
    void operator()(char* block) const;
  };
  std::unique_ptr<char, ReserveFree> memory_reserve;

  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
};

// The machine's one Builtin object for `id`; the caller receives a new reference.
Value intern_builtin_object(Machine& m, BuiltinId id);
// The machine's one HostObject for `path`; consumes the path; the caller receives a new
// reference.
Value intern_host_object(Machine& m, HostPath path);

// The id of a native module by its exact name ("_collections" 0 ... "vesk3d" 16).
std::optional<uint16_t> find_native_module(std::string_view name);

// Converts (and consumes) a host value; the caller receives a new reference. A dict whose key
// is unhashable becomes None.
Value from_host_value(Machine& m, HostValue&& hv);

}  // namespace vorara_max
