#include "input/default_model.h"

#include <cmath>

namespace runner {
namespace {

Vec3 Along(const Vec3& point, const Vec3& direction, double distance) {
  return {point[0] + direction[0] * distance, point[1] + direction[1] * distance, point[2] + direction[2] * distance};
}

// Builds a tangent centerline from a start point and direction by adding straight runs and turns.
class CenterlineBuilder {
 public:
  CenterlineBuilder(const Vec3& start, const Vec3& direction) : point_(start), direction_(direction) {}

  void Straight(double length) {
    const Vec3 end = Along(point_, direction_, length);
    segments_.push_back(Segment{Segment::Kind::kLine, point_, {}, end});
    point_ = end;
  }

  // A circular arc of the given radius and angle (radians) that turns toward the unit vector `toward`, which is
  // perpendicular to the current direction.
  void Turn(const Vec3& toward, double radius, double angle) {
    const Vec3 center = Along(point_, toward, radius);
    const auto at = [&](double phi) {
      return Along(Along(center, toward, -radius * std::cos(phi)), direction_, radius * std::sin(phi));
    };
    const Vec3 end = at(angle);
    segments_.push_back(Segment{Segment::Kind::kArc, point_, at(angle / 2), end});
    Vec3 direction{};
    for (int i = 0; i < 3; ++i) {
      direction[i] = direction_[i] * std::cos(angle) + toward[i] * std::sin(angle);
      // Quarter turns between axis directions stay exactly on the axes.
      if (std::fabs(direction[i]) < 1e-12) direction[i] = 0;
    }
    point_ = end;
    direction_ = direction;
  }

  std::vector<Segment> Take() { return std::move(segments_); }

 private:
  Vec3 point_;
  Vec3 direction_;
  std::vector<Segment> segments_;
};

}  // namespace

Model DefaultModel() {
  constexpr double kQuarter = 3.14159265358979323846 / 2;
  CenterlineBuilder builder({0, 0, 0}, {1, 0, 0});
  builder.Straight(40);
  builder.Turn({0, 0, 1}, 20, kQuarter);  // now along +Z
  builder.Straight(20);
  builder.Turn({0, 1, 0}, 15, kQuarter);  // now along +Y
  builder.Straight(30);
  builder.Turn({-1, 0, 0}, 20, kQuarter);  // now along -X
  builder.Straight(25);
  builder.Turn({0, 0, -1}, 15, kQuarter);  // now along -Z
  builder.Straight(20);
  Model model;
  model.source = kDefaultModelSource;
  model.body = TubeBody{kDefaultOuterRadius, kDefaultInnerRadius};
  model.centerline = builder.Take();
  return model;
}

}  // namespace runner
