// A Rust-mode project's VeskRust part: the handler table and breakpoints from its forms, and its
// module (linked into the executable, the bundled library through a verified cache, or the
// preview build of the project's sources).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-rust/builds.h"
#include "vesk-rust/codegen.h"
#include "vesk-rust/event_bindings.h"
#include "vesk-rust/toolchain.h"

namespace vesk_runtime {

namespace fs = std::filesystem;

namespace {

std::string error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// The hash just names the cache file. Whether a cached file is the right one is decided by
// comparing all its bytes in open_if_same, so two modules with equal hashes would cost a rewrite,
// not load the wrong library.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Creates the last folder of the path only, so a missing parent is an error. The 0700 mode applies
// to a folder made here; an existing one is taken with the mode it has.
bool make_private_folder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // EEXIST counts as success because another process may create the folder between the check and
  // this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder.string() + "：" + error_text(errno);
    return false;
  }
  return true;
}

// The open file when its bytes are exactly `bytes`; -1 otherwise.
int open_if_same(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // O_NOFOLLOW refuses a link as the last part of the path, so the descriptor refers to the file
  // that really stands there.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st {};
  // Type and size are settled first, so a file of the wrong length is rejected without being read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size()) {
    ::close(fd);
    return -1;
  }
  std::vector<uint8_t> have(bytes.size());
  size_t done = 0;
  while (done < have.size()) {
    // pread leaves the descriptor's offset at the start, and may return less than asked for, hence
    // the loop.
    ssize_t n = ::pread(fd, have.data() + done, have.size() - done, static_cast<off_t>(done));
    // An early end or a read error leaves `done` short, which the test below treats as a different
    // file.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != have.size() || have != bytes) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) {
    error = path.string() + "：" + error_text(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the data, so the loop goes on from `done`; an interrupted call
    // is repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path.string() + "：" + error_text(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can be the first call to report a failed write, so success is claimed only after it.
  if (::close(fd) != 0) {
    error = path.string() + "：" + error_text(errno);
    return false;
  }
  return true;
}

// The cached library in `folder`, written when missing or different; the open descriptor.
int cached_module(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                  std::string& error) {
  // On -1 `error` holds the reason. On success the caller owns the descriptor and must close it.
  if (!make_private_folder(folder, error)) return -1;
  const fs::path target = folder / name;
  if (int fd = open_if_same(target, bytes); fd >= 0) return fd;
  // The temporary file sits in the same folder so that the rename stays within one file system,
  // and the process id keeps two starting processes from writing to the same one. The 4 cuts off
  // ".dll", so `name` must end in it: "mod_ab.dll" in process 42 gives "mod_ab.42.tmp.dll".
  const fs::path temp = folder / (name.substr(0, name.size() - 4) + "." + std::to_string(::getpid()) + ".tmp.dll");
  if (!write_file(temp, bytes, error)) return -1;
  // rename replaces the target in one step, so another process sees either the old file or the
  // complete new one.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = target.string() + "：" + error_text(errno);
    ::unlink(temp.c_str());
    return -1;
  }
  // Opened and compared afresh, because the descriptor handed out must be one whose bytes were
  // checked, and another process may have replaced the target meanwhile.
  if (int fd = open_if_same(target, bytes); fd >= 0) return fd;
  error = target.string() + "：写入后内容不一致";
  return -1;
}

}  // namespace

// One decimal number per line, returned sorted and without repeats. "12", " 7 ", "7", "0" and "3x"
// on separate lines give {7, 12}.
std::set<uint32_t> read_breakpoint_lines(std::string_view text) {
  std::set<uint32_t> lines;
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    line = vesk_pal::trim(line);
    if (line.empty()) continue;
    uint32_t n = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
    // The `end` test rejects trailing text such as "3x", `ec` rejects non-numbers and values
    // beyond 32 bits, and zero is dropped.
    if (ec == std::errc() && end == line.data() + line.size() && n != 0) lines.insert(n);
  }
  return lines;
}

// Tries the data folder first, then the application data folder if there is one. Only a failure to
// place the file moves on to the next folder.
vesk_pal::Result<vesk_rust::LoadedModule> load_bundled_veskrust_module(const vesk_project::PublishBundle& bundle,
                                                                       const fs::path& data_folder) {
  auto bytes = vesk_project::bundle_read_entry(bundle, std::string(kBundledModuleEntry));
  if (!bytes) return vesk_pal::fail("当前发布版 EXE 缺少内嵌 VeskRust 模块，请使用最新版 TolvaStudio 重新发布");
  // "mod_", 16 hex digits and ".dll" make 24 characters, plus the terminating zero.
  char name[32];
  std::snprintf(name, sizeof name, "mod_%016llx.dll", static_cast<unsigned long long>(fnv1a(*bytes)));
  std::vector<fs::path> folders = {data_folder / "veskrust"};
  if (const std::string app = vesk_platform::app_data_dir(); !app.empty()) folders.push_back(fs::path(app) / "veskrust_bundle");
  std::string error = "没有可写的缓存文件夹";
  for (const fs::path& folder : folders) {
    const int fd = cached_module(folder, name, *bytes, error);
    if (fd < 0) continue;
    // Loaded through the descriptor the bytes were checked on.
    auto loaded = vesk_rust::load_module("/proc/self/fd/" + std::to_string(fd), vesk_rust::ModuleOrigin::Embedded);
    ::close(fd);
    // Returns at once, since the next folder would receive the same bytes.
    if (!loaded) return vesk_pal::fail("加载内嵌 VeskRust 发布模块失败：" + loaded.error());
    return loaded;
  }
  return vesk_pal::fail("释放内嵌 VeskRust 模块失败：" + error);
}

// With a bundle, the project, `debug` and `note` play no part. Otherwise the sources are built and
// a private copy of the library is loaded.
vesk_pal::Result<vesk_rust::LoadedModule> load_veskrust_module(const vesk_project::PublishBundle* bundle,
                                                               const vesk_project::Project& project,
                                                               const fs::path& data_folder, bool debug,
                                                               PreviewBuildNote* note) {
  if (bundle) return load_bundled_veskrust_module(*bundle, data_folder);
  const auto sdk = find_veskrust_sdk(SdkSearch::from_environment(project.root));
  if (!sdk) return vesk_pal::fail("VeskRust 未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR），已中止运行");
  auto built = vesk_rust::build_preview_module(project, vesk_rust::project_build_dir(project.root, debug), *sdk, debug);
  if (!built) return vesk_pal::fail("VeskRust 预览编译失败：\n" + built.error());
  // Filled for a preview build only; for a bundle the caller's note keeps its initial values.
  if (note) *note = PreviewBuildNote{built->cache_hit, built->total_ms};
  // Each start loads a copy of its own: the loader hands out an already loaded library again
  // for the same path, so a later run in this process (a Studio's next start of an unchanged
  // build) would find the statics the earlier run left in the module.
  static std::atomic<uint64_t> copies{0};
  const fs::path& library = built->library_path;
  std::string stem = library.stem().string();
  if (stem.empty()) stem = "veskrust";
  // The process id separates processes and the counter separates starts within one: "app.so" in
  // process 42 becomes "app_live_42_0.so", then "app_live_42_1.so".
  const fs::path copy = library.parent_path() / vesk_pal::cat(stem, "_live_", ::getpid(), "_", copies.fetch_add(1),
                                                               library.extension().string());
  std::error_code ec;
  // Overwriting allows for a copy left by an earlier process that had the same id.
  fs::copy_file(library, copy, fs::copy_options::overwrite_existing, ec);
  if (ec)
    return vesk_pal::fail(vesk_pal::cat("VeskRust 动态库加载失败：复制预览动态库 ", library.string(), " -> ",
                                        copy.string(), " 失败: ", ec.message()));
  auto loaded = vesk_rust::load_module(copy, vesk_rust::ModuleOrigin::Preview);
  if (!loaded) {
    fs::remove(copy, ec);
    return vesk_pal::fail("VeskRust 动态库加载失败：" + loaded.error());
  }
  // From here the loaded module carries the removal of the copy; until this point a failed load
  // removes it above.
  loaded->delete_file_on_release(copy);
  return loaded;
}

namespace {

// A missing or unreadable file is nullopt, an empty file an empty string.
std::optional<std::string> read_text_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// With a bundle `path` is ignored and the key is built from the folder name: folder "main" and
// ".rs" give "forms/main/main.rs".
std::optional<std::string> form_source(const vesk_project::PublishBundle* bundle, const vesk_project::ProjectForm& form,
                                       const fs::path& path, std::string_view extension) {
  if (!bundle) return read_text_file(path);
  auto bytes = vesk_project::bundle_read_entry(
      *bundle, "forms/" + form.folder_name + "/" + form.folder_name + std::string(extension));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// The two parts are independent: a target in another language leaves the Rust fields at their
// defaults, and a missing handler is noted whether or not a target exists.
VeskRustBinding binding_of(const vesk_rust::EventBinding& b) {
  VeskRustBinding out;
  if (b.target && b.target->language == vesk_rust::HandlerLanguage::Rust) {
    out.rust_handler = b.target->name;
    out.rust_dispatch = true;
  }
  if (b.missing)
    out.missing_binding = VeskRustMissingBinding{b.form, b.object, b.missing->handler, b.line, static_cast<uint8_t>(b.kind)};
  return out;
}

// The Studio hears of a stop as the script host's debugger would tell it.
std::function<void(const VeskRustStop&)> post_debug_stopped(BodyEventProxy sink,
                                                            std::map<std::string, std::string> paths) {
  // The callback owns its sink and path table, because it is called long after the function that
  // built it has returned.
  return [sink = std::move(sink), paths = std::move(paths)](const VeskRustStop& stop) {
    auto it = paths.find(vesk_rust::path_key_normalize(stop.file));
    // A file the table doesn't know is reported under the name the module gave.
    const std::string& file = it != paths.end() ? it->second : stop.file;
    Json frame = Json::object();
    frame["file"] = file;
    frame["line"] = stop.line;
    frame["name"] = stop.name;
    Json event = Json::object();
    event["kind"] = "debug_event";
    event["event"] = "stopped";
    event["reason"] = stop.step ? "step" : "breakpoint";
    event["file"] = file;
    event["line"] = stop.line;
    event["name"] = stop.name;
    // The stack has a single frame, which repeats the file, line and name of the event.
    event["stack"] = Json::array({std::move(frame)});
    body_event_proxy_send(sink, body_event::FromHost{std::move(event)});
  };
}

}  // namespace

// Handlers and breakpoints are gathered before the module is loaded, because a breakpoint switches
// on `debugging`, and that flag decides how the preview is built.
vesk_pal::Result<std::shared_ptr<VeskRustRuntime>> build_veskrust_runtime(
    const vesk_project::Project& project, const vesk_project::PublishBundle* bundle, const fs::path& data_folder,
    const BodyEventProxy& sink, const VrModuleDescriptor* linked_module, bool debug_build,
    std::vector<StartupMessage>& startup) {
  auto rt = std::make_shared<VeskRustRuntime>();
  rt->enabled = true;
  rt->sink = sink.clone();
  const uint8_t languages = vesk_rust::languages_of(project.language_mode);
  for (const vesk_project::ProjectForm& form : project.forms) {
    const auto vorara = form_source(bundle, form, form.py_path, ".py");
    const auto rust = form_source(bundle, form, form.rs_path, ".rs");
    // Needs both sources, either of which may be absent. When two bindings share form, object and
    // event, the later one replaces the earlier.
    for (const vesk_rust::EventBinding& b : vesk_rust::resolve_event_bindings(form, languages, vorara, rust))
      rt->handlers.insert_or_assign(std::make_tuple(b.form, b.object, handler_event_key(b.event)), binding_of(b));
    std::error_code ec;
    // canonical fails for a file that doesn't exist; the path from the project is then used as it
    // stands.
    fs::path source = fs::canonical(form.rs_path, ec);
    if (ec) source = form.rs_path;
    // The key is lower-cased for lookup, while the value keeps the spelling that is shown in stop
    // events.
    rt->rust_sources[vesk_pal::ascii_lower(source.string())] = source.string();
    if (auto text = read_text_file(form.dir / (form.folder_name + ".rs.debug"))) {
      const std::set<uint32_t> lines = read_breakpoint_lines(*text);
      // A file without one valid line number doesn't switch debugging on.
      if (!lines.empty()) {
        rt->debugger->set_breakpoints(source.string(), std::vector<uint32_t>(lines.begin(), lines.end()));
        rt->debugging = true;
      }
    }
  }
  // Must follow the loop: the callback gets a copy of rust_sources, and entries added later
  // wouldn't reach it.
  rt->debugger->set_stop_callback(post_debug_stopped(sink.clone(), rt->rust_sources));

  // A linked module with another ABI version is passed over, and loading goes on below as if none
  // had been given.
  if (linked_module && linked_module->abi_version == VR_ABI_VERSION) {
    auto module = std::make_shared<LoadedVeskRustModule>();
    module->descriptor = *linked_module;
    rt->module = std::move(module);
    startup.push_back({"stdout", "VeskRust 静态链接模块已就绪\n"});
    return rt;
  }
  // An instrumented preview reports its lines: its handlers then run on workers, so a stop
  // never blocks the main thread.
  if (!bundle && debug_build) rt->debugging = true;
  PreviewBuildNote built;
  // Passes rt->debugging rather than debug_build, so breakpoints alone are enough to get a debug
  // preview.
  auto loaded = load_veskrust_module(bundle, project, data_folder, rt->debugging, &built);
  if (!loaded) return vesk_pal::fail(loaded.error());
  auto module = std::make_shared<LoadedVeskRustModule>();
  // Read before the next line moves the loaded module out of `loaded`. The library is kept beside
  // the descriptor so that the code it refers to stays loaded as long as the module is held.
  module->descriptor = loaded->descriptor();
  module->library = std::make_shared<vesk_rust::LoadedModule>(std::move(*loaded));
  rt->module = std::move(module);
  // How the preview was obtained: its build's cache reused or an incremental compile, the
  // debugger, and the build's time.
  startup.push_back({"stdout", bundle ? std::string("VeskRust 内嵌发布模块已加载（零外部依赖）\n")
                                      : vesk_pal::cat("VeskRust 预览模块已加载（", built.cache_hit ? "缓存复用" : "增量编译",
                                                      rt->debugging ? "，已启用断点调试" : "", "，", built.total_ms,
                                                      " ms）\n")});
  return rt;
}

}  // namespace vesk_runtime
