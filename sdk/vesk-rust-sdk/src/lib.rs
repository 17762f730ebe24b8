//! The VeskRust SDK: the records, codes and entry-point types a module shares with the Tolva
//! runtime, byte for byte the layouts of the runtime's `veskrust_abi.h` (checked below by
//! `const` assertions), and safe wrappers over the host table lent to each call.
//!
//! Ownership follows the release function: whoever fills an owned buffer sets it, whoever
//! receives the record releases it once (here: when the record is dropped). Values passed by
//! reference stay the caller's.
#![allow(non_upper_case_globals)]

use core::ffi::c_void;
use core::marker::PhantomData;
use core::mem::{offset_of, size_of, ManuallyDrop};
use std::fmt::Display;

/// The version a module reports in its descriptor.
pub const VR_ABI_VERSION: u32 = 1;
/// The version the runtime writes into every host table.
pub const VR_HOST_VTABLE_VERSION: u32 = 1;

const fn clamp_len(n: usize) -> u32 {
    if n > u32::MAX as usize { u32::MAX } else { n as u32 }
}

/// Borrowed UTF-8 text, valid only during the call that receives it.
#[repr(C)]
#[derive(Clone, Copy, Debug)]
pub struct VrStr {
    pub ptr: *const u8,
    pub len: u32,
}

impl VrStr {
    /// A view of `s`; the length is clamped to `u32::MAX`.
    #[allow(clippy::should_implement_trait)]
    pub const fn from_str(s: &str) -> VrStr {
        VrStr { ptr: s.as_ptr(), len: clamp_len(s.len()) }
    }

    /// The text; a null pointer, a length of 0 or bytes that are not UTF-8 give "".
    ///
    /// # Safety
    /// `ptr` must point to `len` readable bytes for the returned lifetime.
    pub unsafe fn as_str<'a>(&self) -> &'a str {
        if self.ptr.is_null() || self.len == 0 {
            return "";
        }
        let bytes = unsafe { core::slice::from_raw_parts(self.ptr, self.len as usize) };
        core::str::from_utf8(bytes).unwrap_or("")
    }
}

pub type VrReleaseStrFn = unsafe extern "C" fn(ptr: *mut u8, len: u32, cap: u32);
pub type VrReleaseF64Fn = unsafe extern "C" fn(ptr: *mut f64, len: u32, cap: u32);

unsafe extern "C" fn release_rust_str(ptr: *mut u8, len: u32, cap: u32) {
    if !ptr.is_null() && cap != 0 {
        drop(unsafe { String::from_raw_parts(ptr, len as usize, cap as usize) });
    }
}

unsafe extern "C" fn release_rust_f64(ptr: *mut f64, len: u32, cap: u32) {
    if !ptr.is_null() && cap != 0 {
        drop(unsafe { Vec::from_raw_parts(ptr, len as usize, cap as usize) });
    }
}

/// Hands a vector's buffer over as (pointer, length, capacity) in u32 counts; elements past
/// `u32::MAX` are dropped first.
fn leak_vec<T>(v: Vec<T>) -> (*mut T, u32, u32) {
    let mut v = v;
    if v.len() > u32::MAX as usize {
        v.truncate(u32::MAX as usize);
    }
    if v.capacity() > u32::MAX as usize {
        v.shrink_to_fit();
    }
    let mut v = ManuallyDrop::new(v);
    (v.as_mut_ptr(), v.len() as u32, v.capacity() as u32)
}

/// The two owned buffer records: same shape, released once through their release function,
/// which dropping the record calls.
macro_rules! owned_buffer {
    ($(#[$doc:meta])* $name:ident, $elem:ty, $release_fn:ty) => {
        $(#[$doc])*
        #[repr(C)]
        #[derive(Debug)]
        pub struct $name {
            pub ptr: *mut $elem,
            pub len: u32,
            pub cap: u32,
            pub release: Option<$release_fn>,
        }

        impl $name {
            pub const fn empty() -> $name {
                $name { ptr: core::ptr::null_mut(), len: 0, cap: 0, release: None }
            }

            fn elements(&self) -> &[$elem] {
                if self.ptr.is_null() || self.len == 0 {
                    return &[];
                }
                unsafe { core::slice::from_raw_parts(self.ptr, self.len as usize) }
            }

            /// Frees the buffer once; later calls do nothing.
            pub fn release(&mut self) {
                if let Some(release) = self.release {
                    if !self.ptr.is_null() {
                        unsafe { release(self.ptr, self.len, self.cap) };
                    }
                }
                // Field by field: assigning a whole record would drop the old one, releasing again.
                self.ptr = core::ptr::null_mut();
                self.len = 0;
                self.cap = 0;
                self.release = None;
            }
        }

        impl Drop for $name {
            fn drop(&mut self) {
                self.release();
            }
        }
    };
}

owned_buffer!(
    /// Owned UTF-8 text.
    VrOwnedStr, u8, VrReleaseStrFn
);
owned_buffer!(
    /// Owned array of f64; length and capacity count elements.
    VrOwnedF64Array, f64, VrReleaseF64Fn
);

impl VrOwnedStr {
    /// Takes the string's buffer; text past `u32::MAX` bytes is cut at a character boundary.
    pub fn from_string(s: String) -> VrOwnedStr {
        let mut s = s;
        if s.len() > u32::MAX as usize {
            let mut end = u32::MAX as usize;
            while !s.is_char_boundary(end) {
                end -= 1;
            }
            s.truncate(end);
        }
        let (ptr, len, cap) = leak_vec(s.into_bytes());
        VrOwnedStr { ptr, len, cap, release: Some(release_rust_str) }
    }

    /// The text; "" when empty or not UTF-8.
    pub fn as_str(&self) -> &str {
        core::str::from_utf8(self.elements()).unwrap_or("")
    }
}

impl VrOwnedF64Array {
    /// Takes the vector's buffer; elements past `u32::MAX` are dropped.
    pub fn from_vec(v: Vec<f64>) -> VrOwnedF64Array {
        let (ptr, len, cap) = leak_vec(v);
        VrOwnedF64Array { ptr, len, cap, release: Some(release_rust_f64) }
    }

    pub fn as_slice(&self) -> &[f64] {
        self.elements()
    }
}

/// The kind of a `VrValue`. A plain number, so that any value the other side writes is a
/// valid Rust value; unknown kinds read as no value.
#[repr(transparent)]
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub struct VrValueKind(pub u32);

impl VrValueKind {
    pub const Unit: VrValueKind = VrValueKind(0);
    pub const Bool: VrValueKind = VrValueKind(1);
    pub const Int: VrValueKind = VrValueKind(2);
    pub const Float: VrValueKind = VrValueKind(3);
    pub const Str: VrValueKind = VrValueKind(4);
    pub const F64Array: VrValueKind = VrValueKind(5);
}

/// A value crossing the boundary; only the field `kind` names is meaningful.
#[repr(C)]
#[derive(Debug)]
pub struct VrValue {
    pub kind: VrValueKind,
    pub bool_val: u32,
    pub int_val: i64,
    pub float_val: f64,
    pub str_val: VrOwnedStr,
    pub array_val: VrOwnedF64Array,
}

impl VrValue {
    pub const fn unit() -> VrValue {
        VrValue {
            kind: VrValueKind::Unit,
            bool_val: 0,
            int_val: 0,
            float_val: 0.0,
            str_val: VrOwnedStr::empty(),
            array_val: VrOwnedF64Array::empty(),
        }
    }
    pub fn from_i64(v: i64) -> VrValue {
        VrValue { kind: VrValueKind::Int, int_val: v, ..VrValue::unit() }
    }
    pub fn from_f64(v: f64) -> VrValue {
        VrValue { kind: VrValueKind::Float, float_val: v, ..VrValue::unit() }
    }
    pub fn from_bool(v: bool) -> VrValue {
        VrValue { kind: VrValueKind::Bool, bool_val: v as u32, ..VrValue::unit() }
    }
    pub fn from_string(v: impl Into<String>) -> VrValue {
        VrValue { kind: VrValueKind::Str, str_val: VrOwnedStr::from_string(v.into()), ..VrValue::unit() }
    }
    pub fn from_f64_vec(v: impl Into<Vec<f64>>) -> VrValue {
        VrValue {
            kind: VrValueKind::F64Array,
            array_val: VrOwnedF64Array::from_vec(v.into()),
            ..VrValue::unit()
        }
    }
}

impl From<i64> for VrValue {
    fn from(v: i64) -> VrValue {
        VrValue::from_i64(v)
    }
}
impl From<i32> for VrValue {
    fn from(v: i32) -> VrValue {
        VrValue::from_i64(v as i64)
    }
}
impl From<f64> for VrValue {
    fn from(v: f64) -> VrValue {
        VrValue::from_f64(v)
    }
}
impl From<bool> for VrValue {
    fn from(v: bool) -> VrValue {
        VrValue::from_bool(v)
    }
}
impl From<&str> for VrValue {
    fn from(v: &str) -> VrValue {
        VrValue::from_string(v)
    }
}
impl From<String> for VrValue {
    fn from(v: String) -> VrValue {
        VrValue::from_string(v)
    }
}
impl From<Vec<f64>> for VrValue {
    fn from(v: Vec<f64>) -> VrValue {
        VrValue::from_f64_vec(v)
    }
}

/// The status of a call.
#[repr(transparent)]
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub struct VrStatus(pub u32);

impl VrStatus {
    pub const Ok: VrStatus = VrStatus(0);
    pub const NotFound: VrStatus = VrStatus(1);
    pub const InvalidArg: VrStatus = VrStatus(2);
    pub const ReadOnlyPoint: VrStatus = VrStatus(3);
    pub const HandlerError: VrStatus = VrStatus(4);
    pub const CrossLangError: VrStatus = VrStatus(5);
    pub const AbiMismatch: VrStatus = VrStatus(6);
    pub const Panic: VrStatus = VrStatus(7);
}

/// The result of the module's entries and of the host's `call_export`.
#[repr(C)]
#[derive(Debug)]
pub struct VrCallResult {
    pub status: VrStatus,
    pub value: VrValue,
    pub message: VrOwnedStr,
    pub file: VrOwnedStr,
    pub line: u32,
}

impl VrCallResult {
    pub fn ok(value: VrValue) -> VrCallResult {
        VrCallResult {
            status: VrStatus::Ok,
            value,
            message: VrOwnedStr::empty(),
            file: VrOwnedStr::empty(),
            line: 0,
        }
    }
    pub fn ok_unit() -> VrCallResult {
        VrCallResult::ok(VrValue::unit())
    }
    pub fn err(status: VrStatus, message: impl Display, file: &str, line: u32) -> VrCallResult {
        VrCallResult {
            status,
            value: VrValue::unit(),
            message: VrOwnedStr::from_string(message.to_string()),
            file: VrOwnedStr::from_string(file.to_string()),
            line,
        }
    }
}

pub type VrSetPropertyFn =
    unsafe extern "C" fn(host: *mut c_void, form: VrStr, object: VrStr, prop: VrStr, value: *const VrValue) -> u32;
pub type VrGetPropertyFn =
    unsafe extern "C" fn(host: *mut c_void, form: VrStr, object: VrStr, prop: VrStr, out: *mut VrValue) -> u32;
pub type VrReadPointFn =
    unsafe extern "C" fn(host: *mut c_void, control: VrStr, point: VrStr, out: *mut VrValue) -> u32;
pub type VrWritePointFn = unsafe extern "C" fn(
    host: *mut c_void,
    control: VrStr,
    point: VrStr,
    value: *const VrValue,
    note: VrStr,
) -> u32;
pub type VrCallExportFn = unsafe extern "C" fn(
    host: *mut c_void,
    module: VrStr,
    func: VrStr,
    args: *const VrValue,
    argc: u32,
) -> VrCallResult;
pub type VrPrintFn = unsafe extern "C" fn(host: *mut c_void, code: u32, text: VrStr) -> u32;
pub type VrMessageBoxFn = unsafe extern "C" fn(host: *mut c_void, title: VrStr, text: VrStr) -> u32;
pub type VrDebugLineFn =
    unsafe extern "C" fn(host: *mut c_void, file: VrStr, line: u32, function: VrStr, locals: VrStr);

/// The host table lent to one module call.
#[repr(C)]
pub struct VrHostVTable {
    pub version: u32,
    pub host: *mut c_void,
    pub set_property: Option<VrSetPropertyFn>,
    pub get_property: Option<VrGetPropertyFn>,
    pub read_point: Option<VrReadPointFn>,
    pub write_point: Option<VrWritePointFn>,
    pub call_export: Option<VrCallExportFn>,
    pub print: Option<VrPrintFn>,
    pub message_box: Option<VrMessageBoxFn>,
    pub debug_line: Option<VrDebugLineFn>,
}

pub type VrDispatchEventFn =
    extern "C" fn(host: *const VrHostVTable, form: VrStr, object: VrStr, event: VrStr, handler: VrStr) -> VrCallResult;
pub type VrInvokeExportFn = extern "C" fn(
    host: *const VrHostVTable,
    module: VrStr,
    func: VrStr,
    args: *const VrValue,
    argc: u32,
) -> VrCallResult;

/// What `veskrust_module_descriptor` returns.
#[repr(C)]
pub struct VrModuleDescriptor {
    pub abi_version: u32,
    pub module_name: VrStr,
    pub dispatch_event: VrDispatchEventFn,
    pub invoke_export: VrInvokeExportFn,
}

const _: () = {
    assert!(size_of::<VrStr>() == 16);
    assert!(offset_of!(VrStr, len) == 8);
    assert!(size_of::<VrOwnedStr>() == 24);
    assert!(offset_of!(VrOwnedStr, len) == 8);
    assert!(offset_of!(VrOwnedStr, cap) == 12);
    assert!(offset_of!(VrOwnedStr, release) == 16);
    assert!(size_of::<VrOwnedF64Array>() == 24);
    assert!(offset_of!(VrOwnedF64Array, cap) == 12);
    assert!(offset_of!(VrOwnedF64Array, release) == 16);
    assert!(size_of::<VrValue>() == 72);
    assert!(offset_of!(VrValue, kind) == 0);
    assert!(offset_of!(VrValue, bool_val) == 4);
    assert!(offset_of!(VrValue, int_val) == 8);
    assert!(offset_of!(VrValue, float_val) == 16);
    assert!(offset_of!(VrValue, str_val) == 24);
    assert!(offset_of!(VrValue, array_val) == 48);
    assert!(size_of::<VrCallResult>() == 136);
    assert!(offset_of!(VrCallResult, status) == 0);
    assert!(offset_of!(VrCallResult, value) == 8);
    assert!(offset_of!(VrCallResult, message) == 80);
    assert!(offset_of!(VrCallResult, file) == 104);
    assert!(offset_of!(VrCallResult, line) == 128);
    assert!(size_of::<VrModuleDescriptor>() == 40);
    assert!(offset_of!(VrModuleDescriptor, module_name) == 8);
    assert!(offset_of!(VrModuleDescriptor, dispatch_event) == 24);
    assert!(offset_of!(VrModuleDescriptor, invoke_export) == 32);
    assert!(size_of::<VrHostVTable>() == 80);
    assert!(offset_of!(VrHostVTable, host) == 8);
    assert!(offset_of!(VrHostVTable, set_property) == 16);
    assert!(offset_of!(VrHostVTable, get_property) == 24);
    assert!(offset_of!(VrHostVTable, read_point) == 32);
    assert!(offset_of!(VrHostVTable, write_point) == 40);
    assert!(offset_of!(VrHostVTable, call_export) == 48);
    assert!(offset_of!(VrHostVTable, print) == 56);
    assert!(offset_of!(VrHostVTable, message_box) == 64);
    assert!(offset_of!(VrHostVTable, debug_line) == 72);
};

/// The form a handler runs for, and the host table of the call. Valid only during the call.
pub struct FormContext<'a> {
    host: &'a VrHostVTable,
    form: &'a str,
}

impl<'a> FormContext<'a> {
    /// # Safety
    /// `host` must be the table the runtime passed to the current entry call.
    pub unsafe fn from_raw(host: &'a VrHostVTable, form: &'a str) -> FormContext<'a> {
        FormContext { host, form }
    }

    pub fn form_name(&self) -> &str {
        self.form
    }

    fn status(code: u32) -> Result<(), VrStatus> {
        if code == 0 { Ok(()) } else { Err(VrStatus(code)) }
    }

    /// Sets a property of a control of this form (or of the form, by its own name).
    pub fn set_property(&self, object: &str, prop: &str, value: impl Into<VrValue>) -> Result<(), VrStatus> {
        let Some(f) = self.host.set_property else { return Err(VrStatus::NotFound) };
        let value = value.into();
        let code = unsafe {
            f(self.host.host, VrStr::from_str(self.form), VrStr::from_str(object), VrStr::from_str(prop), &value)
        };
        Self::status(code)
    }

    pub fn get_property(&self, object: &str, prop: &str) -> Result<VrValue, VrStatus> {
        let Some(f) = self.host.get_property else { return Err(VrStatus::NotFound) };
        let mut out = VrValue::unit();
        let code = unsafe {
            f(self.host.host, VrStr::from_str(self.form), VrStr::from_str(object), VrStr::from_str(prop), &mut out)
        };
        Self::status(code).map(|_| out)
    }

    pub fn read_point(&self, control: &str, point: &str) -> Result<VrValue, VrStatus> {
        let Some(f) = self.host.read_point else { return Err(VrStatus::NotFound) };
        let mut out = VrValue::unit();
        let code = unsafe { f(self.host.host, VrStr::from_str(control), VrStr::from_str(point), &mut out) };
        Self::status(code).map(|_| out)
    }

    pub fn write_point(&self, control: &str, point: &str, value: impl Into<VrValue>, note: &str) -> Result<(), VrStatus> {
        let Some(f) = self.host.write_point else { return Err(VrStatus::NotFound) };
        let value = value.into();
        let code = unsafe {
            f(self.host.host, VrStr::from_str(control), VrStr::from_str(point), &value, VrStr::from_str(note))
        };
        Self::status(code)
    }

    /// Calls an export of another language; a failure is the host's error text.
    pub fn call_export(&self, module: &str, func: &str, args: &[VrValue]) -> Result<VrValue, String> {
        let Some(f) = self.host.call_export else { return Err(format!("export {module}::{func} not found")) };
        let mut r = unsafe {
            f(self.host.host, VrStr::from_str(module), VrStr::from_str(func), args.as_ptr(), clamp_len(args.len()))
        };
        if r.status == VrStatus::Ok {
            Ok(core::mem::replace(&mut r.value, VrValue::unit()))
        } else {
            Err(r.message.as_str().to_string())
        }
    }

    pub fn print(&self, text: &str) {
        if let Some(f) = self.host.print {
            unsafe { f(self.host.host, 0, VrStr::from_str(text)) };
        }
    }

    pub fn message_box(&self, title: &str, text: &str) {
        if let Some(f) = self.host.message_box {
            unsafe { f(self.host.host, VrStr::from_str(title), VrStr::from_str(text)) };
        }
    }

    /// Called by debug builds before each statement of a handler; may block while the
    /// debugger holds the program at a breakpoint.
    pub fn __vr_debug_line(&self, file: &str, line: u32, function: &str, locals: &str) {
        if let Some(f) = self.host.debug_line {
            unsafe {
                f(self.host.host, VrStr::from_str(file), line, VrStr::from_str(function), VrStr::from_str(locals))
            };
        }
    }
}

/// A control of a form, as the generated bindings name it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct ControlRef {
    name: &'static str,
}

impl ControlRef {
    pub const fn new(name: &'static str) -> ControlRef {
        ControlRef { name }
    }
    pub const fn name(&self) -> &'static str {
        self.name
    }
    pub fn set(&self, ctx: &FormContext, prop: &str, value: impl Into<VrValue>) -> Result<(), VrStatus> {
        ctx.set_property(self.name, prop, value)
    }
    pub fn get(&self, ctx: &FormContext, prop: &str) -> Result<VrValue, VrStatus> {
        ctx.get_property(self.name, prop)
    }
}

/// The Rust types a device point can carry.
pub trait PointValue: Sized {
    fn from_value(v: &VrValue) -> Option<Self>;
    fn into_value(self) -> VrValue;
}

impl PointValue for i64 {
    fn from_value(v: &VrValue) -> Option<i64> {
        (v.kind == VrValueKind::Int).then_some(v.int_val)
    }
    fn into_value(self) -> VrValue {
        VrValue::from_i64(self)
    }
}
impl PointValue for f64 {
    fn from_value(v: &VrValue) -> Option<f64> {
        match v.kind {
            VrValueKind::Float => Some(v.float_val),
            VrValueKind::Int => Some(v.int_val as f64),
            _ => None,
        }
    }
    fn into_value(self) -> VrValue {
        VrValue::from_f64(self)
    }
}
impl PointValue for bool {
    fn from_value(v: &VrValue) -> Option<bool> {
        (v.kind == VrValueKind::Bool).then_some(v.bool_val != 0)
    }
    fn into_value(self) -> VrValue {
        VrValue::from_bool(self)
    }
}
impl PointValue for String {
    fn from_value(v: &VrValue) -> Option<String> {
        (v.kind == VrValueKind::Str).then(|| v.str_val.as_str().to_string())
    }
    fn into_value(self) -> VrValue {
        VrValue::from_string(self)
    }
}

fn read_typed<T: PointValue>(ctx: &FormContext, control: &str, point: &str) -> Result<T, VrStatus> {
    let v = ctx.read_point(control, point)?;
    T::from_value(&v).ok_or(VrStatus::InvalidArg)
}

/// A device point the module may only read.
#[derive(Debug)]
pub struct ReadOnlyPoint<T> {
    pub control: &'static str,
    pub point: &'static str,
    _type: PhantomData<fn() -> T>,
}

impl<T: PointValue> ReadOnlyPoint<T> {
    pub const fn new(control: &'static str, point: &'static str) -> ReadOnlyPoint<T> {
        ReadOnlyPoint { control, point, _type: PhantomData }
    }
    pub fn read(&self, ctx: &FormContext) -> Result<T, VrStatus> {
        read_typed(ctx, self.control, self.point)
    }
}

/// A device point the module may read and write.
#[derive(Debug)]
pub struct ReadWritePoint<T> {
    pub control: &'static str,
    pub point: &'static str,
    _type: PhantomData<fn() -> T>,
}

impl<T: PointValue> ReadWritePoint<T> {
    pub const fn new(control: &'static str, point: &'static str) -> ReadWritePoint<T> {
        ReadWritePoint { control, point, _type: PhantomData }
    }
    pub fn read(&self, ctx: &FormContext) -> Result<T, VrStatus> {
        read_typed(ctx, self.control, self.point)
    }
    pub fn write(&self, ctx: &FormContext, value: T) -> Result<(), VrStatus> {
        ctx.write_point(self.control, self.point, value.into_value(), "")
    }
}
