// Inside the datasets: samples as they are read or generated, and the splits made from them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "veskai-core/dataset.h"

namespace veskai_core::detail {

// Samples in file or generation order: `values` holds one sample's floats per label.
struct Samples {
  std::vector<float> values;
  Labels labels;
};

struct DatasetInfo {
  const char* id;
  DatasetOrigin origin;
  Shape input_shape;
  Shape sample_shape;  // of the split tensors, after the sample count
  std::vector<std::string> class_labels;
  const char* train_name;
  const char* val_name;
  const char* holdout_name;
};

// "0" … "9" or "1" … "9".
std::vector<std::string> digit_labels(unsigned first);
std::vector<std::string> cifar_labels();

// The dataset's fields apart from the splits and their counts.
InMemoryDataset dataset_shell(const DatasetInfo& info, uint64_t seed);

// The listed samples copied into one tensor [count] + sample_shape, with their labels.
Result<SplitData> gather_split(const Samples& samples, std::span<const size_t> indices,
                               const Shape& sample_shape, std::string name, DatasetSplit kind);

}  // namespace veskai_core::detail
