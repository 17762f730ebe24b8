//! Links the runtime's static archives, in the order the CMake build linked TolvaRuntime, with
//! the system libraries they need and the C++ runtime linked in statically.

use std::collections::HashSet;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};

// The lib<name>.a / lib<name>.so[.N] file's name for the linker.
fn library_name(file: &Path) -> Option<String> {
    let name = file.file_name()?.to_str()?;
    let stem = name.strip_prefix("lib")?;
    let end = stem.find(".so").or_else(|| stem.strip_suffix(".a").map(|s| s.len()))?;
    Some(stem[..end].to_string())
}

fn main() {
    let dir = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let list = dir.join("cargo-link.txt");
    println!("cargo:rerun-if-changed={}", list.display());
    let text = fs::read_to_string(&list).unwrap_or_else(|e| {
        panic!("{} 读取失败（先用 CMake 构建 TolvaRuntime）: {e}", list.display())
    });

    let mut searched = HashSet::new();
    let mut search = |folder: &Path| {
        if searched.insert(folder.to_path_buf()) {
            println!("cargo:rustc-link-search=native={}", folder.display());
        }
    };
    let mut shared = HashSet::new();
    for line in text.lines() {
        let Some((kind, item)) = line.split_once(' ') else { continue };
        match kind {
            "archive" => {
                let path = Path::new(item);
                println!("cargo:rerun-if-changed={item}");
                if let (Some(folder), Some(name)) = (path.parent(), library_name(path)) {
                    search(folder);
                    println!("cargo:rustc-link-lib=static:-bundle={name}");
                }
            }
            "system" => {
                if let Some(name) = item.strip_prefix("-l") {
                    if shared.insert(name.to_string()) {
                        println!("cargo:rustc-link-lib=dylib={name}");
                    }
                } else if item.starts_with('/') {
                    let path = Path::new(item);
                    if let (Some(folder), Some(name)) = (path.parent(), library_name(path)) {
                        search(folder);
                        if shared.insert(name.clone()) {
                            println!("cargo:rustc-link-lib=dylib={name}");
                        }
                    }
                }
            }
            _ => {}
        }
    }
    // The C++ runtime goes into the program: it must not need libstdc++.so.
    println!("cargo:rustc-link-lib=static:-bundle=stdc++");
}
