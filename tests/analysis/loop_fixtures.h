// Section loops in a sketch plane built in code, described as the stand-in host describes them: exact lines and
// circular curves with their centre and radius, other curves by their drawing and fine samples.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/loop_view.h"
#include "geometry/vec3.h"

namespace analysis_test {

inline constexpr double kPi = 3.14159265358979323846;

inline geometry::Vec3 At(double x, double y) { return {x, y, 0}; }

inline geometry::CurveView LineCurve(double x0, double y0, double x1, double y1) {
  geometry::CurveView curve;
  curve.kind = "line";
  curve.start = At(x0, y0);
  curve.end = At(x1, y1);
  curve.closed = false;
  curve.length = std::hypot(x1 - x0, y1 - y0);
  curve.samples = {curve.start, curve.end};
  return curve;
}

// The arc of the circle about (cx, cy) from angle `from` by the signed angle `sweep` (radians).
inline geometry::CurveView ArcCurve(double cx, double cy, double radius, double from, double sweep) {
  geometry::CurveView curve;
  curve.kind = std::abs(sweep) >= 2 * kPi ? "circle" : "arc";
  curve.center = At(cx, cy);
  curve.radius = radius;
  curve.length = std::abs(sweep) * radius;
  const int steps = 16 + static_cast<int>(std::abs(sweep) * 40);
  for (int i = 0; i <= steps; ++i) {
    const double a = from + sweep * i / steps;
    curve.samples.push_back(At(cx + radius * std::cos(a), cy + radius * std::sin(a)));
  }
  curve.start = curve.samples.front();
  curve.end = curve.samples.back();
  curve.closed = curve.kind == "circle";
  return curve;
}

inline geometry::LoopView Loop(std::vector<geometry::CurveView> curves, double area, int solid = 0) {
  double length = 0;
  for (const geometry::CurveView& curve : curves) length += curve.length;
  geometry::LoopView loop{std::move(curves), true, length, area};
  loop.solid = solid;
  return loop;
}

// A circle, counterclockwise unless `clockwise`.
inline geometry::LoopView Circle(double cx, double cy, double radius, bool clockwise = false) {
  return Loop({ArcCurve(cx, cy, radius, 0.3, clockwise ? -2 * kPi : 2 * kPi)}, kPi * radius * radius);
}

// An open half circle: it bounds nothing.
inline geometry::LoopView OpenArc(double cx, double cy, double radius) {
  geometry::LoopView loop = Loop({ArcCurve(cx, cy, radius, 0, kPi)}, 0);
  loop.closed = false;
  return loop;
}

// An axis-aligned rectangle of four lines, counterclockwise.
inline geometry::LoopView Rectangle(double x0, double y0, double x1, double y1, int solid = 0) {
  return Loop(
      {LineCurve(x0, y0, x1, y0), LineCurve(x1, y0, x1, y1), LineCurve(x1, y1, x0, y1), LineCurve(x0, y1, x0, y0)},
      (x1 - x0) * (y1 - y0), solid);
}

// A square about (cx, cy) of half side `half` with corners rounded to `corner`: four lines and four quarter arcs.
inline geometry::LoopView RoundedSquare(double cx, double cy, double half, double corner) {
  const double s = half - corner;
  std::vector<geometry::CurveView> curves;
  const double corners[4][2] = {{s, -s}, {s, s}, {-s, s}, {-s, -s}};
  for (int k = 0; k < 4; ++k) {
    const double* c = corners[k];
    const double* next = corners[(k + 1) % 4];
    const double from = -kPi / 2 + k * kPi / 2;
    curves.push_back(ArcCurve(cx + c[0], cy + c[1], corner, from, kPi / 2));
    const geometry::Vec3& end = curves.back().end;
    const double to = from + kPi / 2;
    curves.push_back(
        LineCurve(end[0], end[1], cx + next[0] + corner * std::cos(to), cy + next[1] + corner * std::sin(to)));
  }
  const double side = 2 * half;
  return Loop(std::move(curves), side * side - (4 - kPi) * corner * corner);
}

// An ellipse of semi-axes a (at `angle` from the x axis) and b, as a curve of no exact kind: drawing samples and
// fine samples whose chords stay within 1e-6 of it.
inline geometry::LoopView Ellipse(double cx, double cy, double a, double b, double angle) {
  const auto point = [&](double t) {
    const double x = a * std::cos(t), y = b * std::sin(t);
    return At(cx + x * std::cos(angle) - y * std::sin(angle), cy + x * std::sin(angle) + y * std::cos(angle));
  };
  geometry::CurveView curve;
  curve.kind = "bspline";
  curve.closed = true;
  for (int i = 0; i <= 256; ++i) curve.samples.push_back(point(2 * kPi * i / 256));
  // The sagitta of a chord spanning dt is at most a dt^2 / 8.
  const int fine = static_cast<int>(std::ceil(2 * kPi / std::sqrt(8e-6 / a)));
  for (int i = 0; i <= fine; ++i) curve.fine_samples.push_back(point(2 * kPi * i / fine));
  curve.start = curve.end = curve.samples.front();
  const double h = (a - b) * (a - b) / ((a + b) * (a + b));
  curve.length = kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
  return Loop({curve}, kPi * a * b);
}

}  // namespace analysis_test
