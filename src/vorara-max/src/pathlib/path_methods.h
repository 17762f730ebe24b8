// The bodies behind the path method table, shared between the files that define them.
#pragma once

#include "pathlib/path_obj.h"
#include "vorara-max/binding/signature.h"

namespace vorara_max::pathlib {

// The path of a method's receiver (the receiver is always a path).
const PathData& self_path(const Machine& m, Value self);

#define VORARA_PATH_METHOD(fn) VmResult<Value> fn(Machine& m, Value self, const BoundArgs& args)
VORARA_PATH_METHOD(path_exists);
VORARA_PATH_METHOD(path_is_file);
VORARA_PATH_METHOD(path_is_dir);
VORARA_PATH_METHOD(path_is_symlink);
VORARA_PATH_METHOD(path_stat);
VORARA_PATH_METHOD(path_mkdir);
VORARA_PATH_METHOD(path_rmdir);
VORARA_PATH_METHOD(path_unlink);
VORARA_PATH_METHOD(path_touch);
VORARA_PATH_METHOD(path_rename);
VORARA_PATH_METHOD(path_replace);
VORARA_PATH_METHOD(path_read_text);
VORARA_PATH_METHOD(path_write_text);
VORARA_PATH_METHOD(path_read_bytes);
VORARA_PATH_METHOD(path_write_bytes);
VORARA_PATH_METHOD(path_iterdir);
VORARA_PATH_METHOD(path_resolve);
VORARA_PATH_METHOD(path_absolute_method);
VORARA_PATH_METHOD(path_expanduser);
VORARA_PATH_METHOD(path_samefile);
VORARA_PATH_METHOD(path_open);
#undef VORARA_PATH_METHOD

}  // namespace vorara_max::pathlib
