// Curves and loops as plain values: what a section or a sketch holds, described well enough to draw them, test
// points against them and integrate over them. The stand-in host's driver gives them; the section figures read them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/vec3.h"

namespace geometry {

struct CurveView {
  // "line", "circle", "arc", "ellipse", "bspline", "bezier", "offset" or "curve" (any other kind)
  std::string kind;
  Vec3 start{};
  Vec3 end{};
  bool closed = false;
  double length = 0;
  std::optional<Vec3> center;  // circles and arcs
  double radius = 0;           // circles and arcs
  std::vector<Vec3> samples;   // from start to end, close enough for drawing and point-in-loop tests
  // Curves other than lines, circles and arcs (whose fields above describe them exactly): points from start to end
  // whose chords stay within 1e-6 mm of the curve, for figures that must hold to that accuracy.
  std::vector<Vec3> fine_samples;
};

// One chain of curves, joined end to start.
struct LoopView {
  std::vector<CurveView> curves;
  bool closed = false;
  double length = 0;
  double area = 0;  // the area that a closed loop encloses in its plane (positive), 0 for an open one
  int solid = 0;    // the position of the body's solid that this loop is a section of
};

}  // namespace geometry
