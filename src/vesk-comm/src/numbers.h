// Singles between device words and JSON doubles, shared by the Modbus and PLC codecs.
#pragma once

namespace vesk_comm {

// A single widened through its shortest decimal text, so 0.1f reads as the double 0.1.
double widen_single(float f);

// The single nearest to `v`; beyond the singles' range that is an infinity.
float nearest_single(double v);

}  // namespace vesk_comm
