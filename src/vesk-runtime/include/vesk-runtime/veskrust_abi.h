/* The binary interface between the runtime and a VeskRust module: the records, codes, entry
 * points and host callbacks both sides share, byte for byte. Plain C so that a module written
 * in C (the test fixtures) and the Rust SDK (sdk/vesk-rust-sdk, which repeats every size and
 * offset below as `const` assertions) agree with the runtime on one text.
 *
 * Layout: natural alignment, little-endian, the platform C calling convention. Records larger
 * than 8 bytes passed by value travel as a pointer to a caller's copy and are returned through
 * a hidden result pointer; both sides declare the same by-value signatures, so that matches.
 * On Linux a module is an ELF shared object exporting `veskrust_module_descriptor`.
 *
 * Ownership: whoever fills an owned buffer sets its release function; whoever receives the
 * record releases it once. Values passed by pointer to const stay the caller's. A host table
 * and the texts of a call live only for that call. */
#ifndef VESK_RUNTIME_VESKRUST_ABI_H
#define VESK_RUNTIME_VESKRUST_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version a module reports in its descriptor. */
#define VR_ABI_VERSION 1u
/* The version written into every host table. */
#define VR_HOST_VTABLE_VERSION 1u
/* The one symbol a module exports. */
#define VR_MODULE_DESCRIPTOR_SYMBOL "veskrust_module_descriptor"

/* Borrowed UTF-8 text, valid only during the call that receives it. A null pointer, a length
 * of 0 or bytes that are not UTF-8 read as the empty text. */
typedef struct VrStr {
  const uint8_t* ptr;
  uint32_t len;
  uint32_t pad0;
} VrStr;

/* Frees a text buffer allocated by the side that filled the record. */
typedef void (*VrReleaseStrFn)(uint8_t* ptr, uint32_t len, uint32_t cap);
/* Frees an f64 buffer; length and capacity count elements. */
typedef void (*VrReleaseF64Fn)(double* ptr, uint32_t len, uint32_t cap);

/* Owned UTF-8 text. Releasing calls `release` once when it and `ptr` are set, then zeroes the
 * record, so a second release does nothing. */
typedef struct VrOwnedStr {
  uint8_t* ptr;
  uint32_t len;
  uint32_t cap;
  VrReleaseStrFn release;
} VrOwnedStr;

typedef struct VrOwnedF64Array {
  double* ptr;
  uint32_t len;
  uint32_t cap;
  VrReleaseF64Fn release;
} VrOwnedF64Array;

typedef uint32_t VrValueKind;
enum {
  VR_KIND_UNIT = 0,
  VR_KIND_BOOL = 1,
  VR_KIND_INT = 2,
  VR_KIND_FLOAT = 3,
  VR_KIND_STR = 4,
  VR_KIND_F64_ARRAY = 5
};

/* Only the field `kind` names is meaningful; the runtime zeroes the others. `bool_val` is true
 * when any of its four bytes is set. Releasing a value releases `str_val` and `array_val`
 * whatever the kind. */
typedef struct VrValue {
  VrValueKind kind;
  uint32_t bool_val;
  int64_t int_val;
  double float_val;
  VrOwnedStr str_val;
  VrOwnedF64Array array_val;
} VrValue;

typedef uint32_t VrStatus;
enum {
  VR_STATUS_OK = 0,
  VR_STATUS_NOT_FOUND = 1,
  VR_STATUS_INVALID_ARG = 2,
  VR_STATUS_READ_ONLY_POINT = 3,
  VR_STATUS_HANDLER_ERROR = 4,
  VR_STATUS_CROSS_LANG_ERROR = 5,
  VR_STATUS_ABI_MISMATCH = 6,
  VR_STATUS_PANIC = 7
};

/* The result of both module entries and of the host's `call_export`. */
typedef struct VrCallResult {
  VrStatus status;
  uint32_t pad0;
  VrValue value;      /* Unit when there is no result */
  VrOwnedStr message; /* error text, empty on success */
  VrOwnedStr file;    /* source file of the failure, may be empty */
  uint32_t line;      /* 0 when unknown */
  uint32_t pad1;
} VrCallResult;

typedef struct VrHostVTable VrHostVTable;

typedef VrCallResult (*VrDispatchEventFn)(const VrHostVTable* host, VrStr form, VrStr object,
                                          VrStr event, VrStr handler);
typedef VrCallResult (*VrInvokeExportFn)(const VrHostVTable* host, VrStr module, VrStr func,
                                         const VrValue* args, uint32_t argc);

typedef struct VrModuleDescriptor {
  uint32_t abi_version;
  uint32_t pad0;
  VrStr module_name;
  VrDispatchEventFn dispatch_event;
  VrInvokeExportFn invoke_export;
} VrModuleDescriptor;

typedef VrModuleDescriptor (*VrModuleDescriptorFn)(void);

/* The host callbacks; `host` is the table's context pointer, handed back unchanged. */
typedef uint32_t (*VrSetPropertyFn)(void* host, VrStr form, VrStr object, VrStr prop,
                                    const VrValue* value);
typedef uint32_t (*VrGetPropertyFn)(void* host, VrStr form, VrStr object, VrStr prop,
                                    VrValue* out);
typedef uint32_t (*VrReadPointFn)(void* host, VrStr control, VrStr point, VrValue* out);
typedef uint32_t (*VrWritePointFn)(void* host, VrStr control, VrStr point, const VrValue* value,
                                   VrStr note);
typedef VrCallResult (*VrCallExportFn)(void* host, VrStr module, VrStr func,
                                       const VrValue* args, uint32_t argc);
typedef uint32_t (*VrPrintFn)(void* host, uint32_t code, VrStr text);
typedef uint32_t (*VrMessageBoxFn)(void* host, VrStr title, VrStr text);
typedef void (*VrDebugLineFn)(void* host, VrStr file, uint32_t line, VrStr function,
                              VrStr locals);

struct VrHostVTable {
  uint32_t version;
  uint32_t pad0;
  void* host;
  VrSetPropertyFn set_property;
  VrGetPropertyFn get_property;
  VrReadPointFn read_point;
  VrWritePointFn write_point;
  VrCallExportFn call_export;
  VrPrintFn print;
  VrMessageBoxFn message_box;
  VrDebugLineFn debug_line;
};

#ifdef __cplusplus
}
#define VR_ABI_ASSERT(cond, what) static_assert(cond, what)
#else
#define VR_ABI_ASSERT(cond, what) _Static_assert(cond, what)
#endif

VR_ABI_ASSERT(sizeof(VrStr) == 16, "VrStr is 16 bytes");
VR_ABI_ASSERT(offsetof(VrStr, len) == 8, "VrStr.len at 8");
VR_ABI_ASSERT(sizeof(VrOwnedStr) == 24, "VrOwnedStr is 24 bytes");
VR_ABI_ASSERT(offsetof(VrOwnedStr, len) == 8, "VrOwnedStr.len at 8");
VR_ABI_ASSERT(offsetof(VrOwnedStr, cap) == 12, "VrOwnedStr.cap at 12");
VR_ABI_ASSERT(offsetof(VrOwnedStr, release) == 16, "VrOwnedStr.release at 16");
VR_ABI_ASSERT(sizeof(VrOwnedF64Array) == 24, "VrOwnedF64Array is 24 bytes");
VR_ABI_ASSERT(offsetof(VrOwnedF64Array, cap) == 12, "VrOwnedF64Array.cap at 12");
VR_ABI_ASSERT(offsetof(VrOwnedF64Array, release) == 16, "VrOwnedF64Array.release at 16");
VR_ABI_ASSERT(sizeof(VrValue) == 72, "VrValue is 72 bytes");
VR_ABI_ASSERT(offsetof(VrValue, kind) == 0, "VrValue.kind at 0");
VR_ABI_ASSERT(offsetof(VrValue, bool_val) == 4, "VrValue.bool_val at 4");
VR_ABI_ASSERT(offsetof(VrValue, int_val) == 8, "VrValue.int_val at 8");
VR_ABI_ASSERT(offsetof(VrValue, float_val) == 16, "VrValue.float_val at 16");
VR_ABI_ASSERT(offsetof(VrValue, str_val) == 24, "VrValue.str_val at 24");
VR_ABI_ASSERT(offsetof(VrValue, array_val) == 48, "VrValue.array_val at 48");
VR_ABI_ASSERT(sizeof(VrCallResult) == 136, "VrCallResult is 136 bytes");
VR_ABI_ASSERT(offsetof(VrCallResult, status) == 0, "VrCallResult.status at 0");
VR_ABI_ASSERT(offsetof(VrCallResult, value) == 8, "VrCallResult.value at 8");
VR_ABI_ASSERT(offsetof(VrCallResult, message) == 80, "VrCallResult.message at 80");
VR_ABI_ASSERT(offsetof(VrCallResult, file) == 104, "VrCallResult.file at 104");
VR_ABI_ASSERT(offsetof(VrCallResult, line) == 128, "VrCallResult.line at 128");
VR_ABI_ASSERT(sizeof(VrModuleDescriptor) == 40, "VrModuleDescriptor is 40 bytes");
VR_ABI_ASSERT(offsetof(VrModuleDescriptor, module_name) == 8, "module_name at 8");
VR_ABI_ASSERT(offsetof(VrModuleDescriptor, dispatch_event) == 24, "dispatch_event at 24");
VR_ABI_ASSERT(offsetof(VrModuleDescriptor, invoke_export) == 32, "invoke_export at 32");
VR_ABI_ASSERT(sizeof(VrHostVTable) == 80, "VrHostVTable is 80 bytes");
VR_ABI_ASSERT(offsetof(VrHostVTable, host) == 8, "host at 8");
VR_ABI_ASSERT(offsetof(VrHostVTable, set_property) == 16, "set_property at 16");
VR_ABI_ASSERT(offsetof(VrHostVTable, get_property) == 24, "get_property at 24");
VR_ABI_ASSERT(offsetof(VrHostVTable, read_point) == 32, "read_point at 32");
VR_ABI_ASSERT(offsetof(VrHostVTable, write_point) == 40, "write_point at 40");
VR_ABI_ASSERT(offsetof(VrHostVTable, call_export) == 48, "call_export at 48");
VR_ABI_ASSERT(offsetof(VrHostVTable, print) == 56, "print at 56");
VR_ABI_ASSERT(offsetof(VrHostVTable, message_box) == 64, "message_box at 64");
VR_ABI_ASSERT(offsetof(VrHostVTable, debug_line) == 72, "debug_line at 72");

#undef VR_ABI_ASSERT

#endif /* VESK_RUNTIME_VESKRUST_ABI_H */
