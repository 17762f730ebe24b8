//! The runtime entered from a statically linked application: the C++ runtime's archives are
//! linked by the build script, and this crate hands them the arguments, the module descriptor
//! and the application's resource image (which carries the project bundle).

use std::ffi::{CString, c_char, c_int, c_void};
use std::sync::OnceLock;

unsafe extern "C" {
    fn tolva_run_static_app(
        argc: c_int,
        argv: *const *const c_char,
        module: *const c_void,
        resources: *const u8,
        resources_len: usize,
    ) -> c_int;
}

static APP_RESOURCES: OnceLock<&'static [u8]> = OnceLock::new();

/// The application's resource image; given before `run_runtime_main`.
pub fn use_app_resources(image: &'static [u8]) {
    let _ = APP_RESOURCES.set(image);
}

/// Runs the runtime with this process's arguments and the descriptor of the module linked into
/// the application (the `VrModuleDescriptor` its entry returns); the result is the exit code.
pub fn run_runtime_main<D: 'static>(descriptor: D) -> i32 {
    // The runtime keeps the descriptor for the life of the process.
    let descriptor: &'static D = Box::leak(Box::new(descriptor));
    let args: Vec<CString> = std::env::args_os().map(|a| argument(&a)).collect();
    let argv: Vec<*const c_char> = args.iter().map(|a| a.as_ptr()).collect();
    let resources = APP_RESOURCES.get().copied().unwrap_or(&[]);
    unsafe {
        tolva_run_static_app(
            argv.len() as c_int,
            argv.as_ptr(),
            descriptor as *const D as *const c_void,
            resources.as_ptr(),
            resources.len(),
        )
    }
}

#[cfg(unix)]
fn argument(a: &std::ffi::OsStr) -> CString {
    use std::os::unix::ffi::OsStrExt;
    CString::new(a.as_bytes()).unwrap_or_default()
}

#[cfg(not(unix))]
fn argument(a: &std::ffi::OsStr) -> CString {
    CString::new(a.to_string_lossy().into_owned()).unwrap_or_default()
}

/// The global allocator of Windows applications. No allocator crate is available offline, so it
/// is the system allocator under the name applications use.
#[cfg(windows)]
pub struct MiMalloc;

#[cfg(windows)]
unsafe impl std::alloc::GlobalAlloc for MiMalloc {
    unsafe fn alloc(&self, layout: std::alloc::Layout) -> *mut u8 {
        unsafe { std::alloc::System.alloc(layout) }
    }
    unsafe fn dealloc(&self, ptr: *mut u8, layout: std::alloc::Layout) {
        unsafe { std::alloc::System.dealloc(ptr, layout) }
    }
}
