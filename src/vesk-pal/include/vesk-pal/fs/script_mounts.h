// The mount table a script host starts with: project, data, temp and mem.
#pragma once

#include <string_view>

namespace vesk_pal {

class MountTable;

// project: read-only on the canonical `root` when it is an existing folder (never created);
// data: writable on `data_dir`, else on `root` + "/.tolva_data", created when missing;
// temp: the private temporary mount; mem: a fresh memory mount without quota. A mount that
// cannot be built is left out and its scheme answers as not mounted; app, user and host stay
// unmounted. An empty `root` leaves out project and data.
MountTable script_mount_table(std::string_view root, std::string_view data_dir);

}  // namespace vesk_pal
