// Shape templates: edge points with unit gradient directions taught from a rectangle of a grey
// image (up to three pyramid levels), found again in RGBA images over a range of angles and
// scales by their edges — a coarse search on the top level over up to four threads, refinement
// down to full resolution, sub-pixel and sub-degree refinement, and overlap suppression.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rizudurize/frame.h"

namespace rizudurize {

struct ShapeFeature {
  float x = 0, y = 0;    // relative to the rectangle's centre; x right, y down
  float gx = 0, gy = 0;  // unit gradient direction
};

struct ShapeTemplate {
  uint32_t width = 0, height = 0;  // the rectangle at this level
  std::vector<ShapeFeature> features;
  float origin_x = 0, origin_y = 0;
};

struct PyramidShapeTemplate {
  uint32_t width = 0, height = 0;     // the taught rectangle at full resolution
  std::vector<ShapeTemplate> levels;  // full resolution first, then halves; 1 to 3
};

struct NamedPartTemplate {
  std::string name;
  PyramidShapeTemplate shape;  // stored as "template"
};

struct TemplateLibrary {
  std::vector<NamedPartTemplate> templates;
};

struct MatchParams {
  uint32_t max_matches = 10;
  bool use_region = false;
  Roi region;
  float angle_start = 0, angle_end = 360;  // degrees
  float scale_min = 1, scale_max = 1, scale_step = 0.1f;
  float min_score = 0.7f;
  float overlap = 0.5f;
};

struct ShapeMatch {
  std::string name;
  double x = 0, y = 0;  // image pixels of the template's centre
  double angle = 0;     // degrees in [0, 360)
  float scale = 1;
  float width = 0, height = 0;  // the template at that scale
  float score = 0;
};

FrameResult<PyramidShapeTemplate> train_shape_template(std::span<const uint8_t> gray, uint32_t width,
                                                       uint32_t height, const Roi& region);

FrameResult<std::vector<ShapeMatch>> match_template(std::span<const uint8_t> rgba, uint32_t width,
                                                    uint32_t height,
                                                    const std::vector<NamedPartTemplate>& templates,
                                                    const MatchParams& params);

// The scales and coarse angles a search tries.
std::vector<float> match_scales(const MatchParams& params);
std::vector<float> match_coarse_angles(const MatchParams& params);
float match_coarse_threshold(float min_score);

// Template files: JSON with the field names of the stored types.
std::string template_library_to_json(const TemplateLibrary& library);
vesk_pal::Result<TemplateLibrary> template_library_from_json(std::string_view text);

}  // namespace rizudurize
