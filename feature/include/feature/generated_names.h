// The names that the plug-in gives the features it generates for an instance, by which later updates recognise
// them, and the custom attributes that an instance carries.
#pragma once

namespace centerline {

inline constexpr char kDatumPlaneFeatureName[] = "DatumPlaneFeature";
inline constexpr char kSectionCurveFeatureName[] = "SectionCurveFeature";
inline constexpr char kSketchFeatureName[] = "SketchFeature";

inline constexpr char kSelectedBodiesAttribute[] = "SelectedBodies";
inline constexpr char kSegmentAttribute[] = "SegmentAttributeName";
inline constexpr char kSegmentIndexAttribute[] = "SegmentIndexAttributeName";

inline constexpr char kGeneratorClassName[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";

// True when `name` equals `generated_name` byte for byte over the whole NUL-terminated text.
bool MatchesGeneratedName(const char* name, const char* generated_name);

}  // namespace centerline
