// Tensor statistics and the sample sizes of node traces.
#include "veskai-core/trace.h"

#include <gtest/gtest.h>

namespace veskai_core {
namespace {

TEST(Trace, TensorStats) {
  TensorStats empty = tensor_stats(Tensor(), 128);
  EXPECT_TRUE(empty.sample.empty());
  EXPECT_EQ(empty.shape, Shape{0});
  for (float v : {empty.mean, empty.std, empty.min, empty.max, empty.l2_norm, empty.zero_ratio})
    EXPECT_EQ(v, 0.0f);

  std::vector<float> ten = {0, 3, -4, 0, 1, 1, 1, 1, 1, 6};
  TensorStats s = tensor_stats(*tensor_new({2, 5}, ten), 128);
  EXPECT_EQ(s.sample, ten);
  EXPECT_EQ(s.shape, (Shape{2, 5}));
  EXPECT_FLOAT_EQ(s.mean, 1.0f);
  EXPECT_FLOAT_EQ(s.std, 2.3664319f);  // sqrt(66 / 10 - 1)
  EXPECT_EQ(s.min, -4.0f);
  EXPECT_EQ(s.max, 6.0f);
  EXPECT_FLOAT_EQ(s.l2_norm, 8.1240384f);
  EXPECT_FLOAT_EQ(s.zero_ratio, 0.2f);
  EXPECT_EQ(tensor_stats(*tensor_new({10}, ten), 3).sample, (std::vector<float>{0, 3, -4}));

  // Equal values whose Σx²/n − mean² rounds below zero still give 0, not NaN.
  TensorStats flat = tensor_stats(*tensor_new({7}, std::vector<float>(7, 0.1f)), 4);
  EXPECT_EQ(flat.std, 0.0f);
  EXPECT_EQ(flat.sample.size(), 4u);
}

TEST(Trace, BoundarySampleSize) {
  EXPECT_EQ(boundary_trace_sample({32, 784}), 784u);
  EXPECT_EQ(boundary_trace_sample({4, 2000}), 1024u);
  EXPECT_EQ(boundary_trace_sample({4, 10}), 64u);
  EXPECT_EQ(boundary_trace_sample({4, 1, 28, 28}), 784u);
  EXPECT_EQ(boundary_trace_sample({5000}), 64u);  // a 1-D tensor's example is one value
  EXPECT_EQ(boundary_trace_sample({}), 64u);
  EXPECT_EQ(boundary_trace_sample({1, UINT64_MAX, 2}), 1024u);
  EXPECT_STREQ(hook_port_text(HookPort::ParamWeight), "param_weight");
}

}  // namespace
}  // namespace veskai_core
