// The renderer verbs of tolva-3d: the adapter probe and the off-screen render of a world to PNG.
#pragma once

namespace tolva3d {

// tolva-3d probe: what the 3D device and a view on it allow, as one JSON line.
int probe_command();
// tolva-3d render OPS OUT.png [--size WxH] [--quality 0|1|2] [--frames N] [--stats]
// 0 done, 1 a renderer or file error (its text printed), 2 a usage error.
int render_command(int argc, char** argv);

}  // namespace tolva3d
