#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#include "kernel/kernel.h"
#include "support/kernel_test_models.h"
#include "support/tube_fixtures.h"

namespace kernel {
namespace {

struct MeshFigures {
  double volume = 0;           // enclosed by the triangles, by the divergence theorem
  double worst_unit = 0;       // largest deviation of a normal's length from 1
  double worst_alignment = 1;  // smallest cosine between a vertex normal and the normals of its triangles
};

MeshFigures Measure(const Mesh& mesh) {
  MeshFigures figures;
  for (const auto& t : mesh.triangles) {
    const Point3d& a = mesh.vertices[t[0]];
    const Point3d& b = mesh.vertices[t[1]];
    const Point3d& c = mesh.vertices[t[2]];
    const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
    const double vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    figures.volume += (a.X * nx + a.Y * ny + a.Z * nz) / 6;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length == 0) continue;
    for (const std::uint32_t v : t) {
      const Vector3d& n = mesh.normals[v];
      figures.worst_alignment = std::min(figures.worst_alignment, (n.X * nx + n.Y * ny + n.Z * nz) / length);
    }
  }
  for (const Vector3d& n : mesh.normals) {
    figures.worst_unit = std::max(figures.worst_unit, std::abs(std::hypot(n.X, n.Y, n.Z) - 1));
  }
  return figures;
}

// The number of triangle sides, with coincident vertices taken as one, that are not met exactly once the other way
// round by another triangle: 0 for a closed surface without cracks whose triangles all face the same way. A triangle
// with two coincident vertices (the mesher's at the pole of a sphere) covers nothing and is left out.
int UnpairedSides(const Mesh& mesh) {
  // Vertices within a nanometre of each other are one.
  const auto snap = [](double x) { return std::llround(x * 1e6); };
  std::map<std::array<long long, 3>, std::uint32_t> merged;
  std::vector<std::uint32_t> id;
  for (const Point3d& p : mesh.vertices) {
    const std::array<long long, 3> key{snap(p.X), snap(p.Y), snap(p.Z)};
    id.push_back(merged.emplace(key, static_cast<std::uint32_t>(merged.size())).first->second);
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : mesh.triangles) {
    const std::uint32_t a = id[t[0]], b = id[t[1]], c = id[t[2]];
    if (a == b || b == c || c == a) continue;
    ++sides[{a, b}];
    ++sides[{b, c}];
    ++sides[{c, a}];
  }
  int unpaired = 0;
  for (const auto& [side, count] : sides) {
    const auto opposite = sides.find({side.second, side.first});
    if (count != 1 || opposite == sides.end() || opposite->second != 1) ++unpaired;
  }
  return unpaired;
}

// The triangles close around the solid's volume, counterclockwise from outside (a positive volume), with normals
// that point the way their triangles face; tessellating leaves the solid's sections as they were.
TEST(Tessellation, TrianglesEncloseTheSolidFacingOut) {
  struct Case {
    const char* name;
    SolidShape solid;
    double volume;
    double relative_tolerance;
  };
  const double tube_volume = M_PI * (25 - 16) * (40 + 10 * M_PI);
  const Case cases[] = {
      {"box", SolidShape::Box({-1, 2, 3}, {9, 22, 33}), 10 * 20 * 30, 1e-12},
      {"tube with a bend", SolidShape::Tube(testing::LineThenBend(), 5, 4), tube_volume, 5e-3},
      {"tube with two bends", SolidShape::Tube(testing::TwoBends(), 5, 4), 0, 5e-3},
      {"tube with B-spline walls", SolidShape::Tube(testing::LineThenBend(), 5, 4).ConvertedToBSplines(), 0, 5e-3},
      {"reducer of cones", fixtures::Revolved({{0, 5}, {20, 5}, {30, 3}, {50, 3}}, {{0, 4}, {20, 4}, {30, 2}, {50, 2}}),
       0, 5e-3},
      {"tube closed by a dome", fixtures::DomedTube(30, 5, 4), 0, 5e-3},
      {"whole ring", fixtures::Ring(30, 5, 4), 0, 5e-3},
      {"rods joined by a ball", fixtures::Star({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 20, 3), 0, 5e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaneGeometry plane{{20, 0, 0}, {1, 0, 0}};
    const double loops_before = SectionByPlane(c.solid, plane, SectionMethod::kCulled).size();
    const Mesh mesh = Tessellate(c.solid, 0.01, 0.35);
    const double volume = c.volume > 0 ? c.volume : c.solid.Volume();
    ASSERT_FALSE(mesh.triangles.empty());
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    for (const auto& t : mesh.triangles) {
      for (const std::uint32_t v : t) ASSERT_LT(v, mesh.vertices.size());
    }
    const MeshFigures figures = Measure(mesh);
    EXPECT_NEAR(figures.volume, volume, c.relative_tolerance * volume);
    EXPECT_EQ(UnpairedSides(mesh), 0);
    EXPECT_LT(figures.worst_unit, 1e-6);
    EXPECT_GT(figures.worst_alignment, 0.5);
    EXPECT_EQ(SectionByPlane(c.solid, plane, SectionMethod::kCulled).size(), loops_before);
  }
  EXPECT_THROW(Tessellate(SolidShape::Box({0, 0, 0}, {1, 1, 1}), 0, 0.3), std::invalid_argument);
}

// The distance from the centerline of testing::LineThenBend: the line along +X to (40, 0, 0), then the quarter
// circle of radius 20 about (40, 0, 20) in the XZ plane.
double DistanceFromLineThenBend(const Point3d& p) {
  if (p.X <= 40) return std::hypot(p.Y, p.Z);
  return std::hypot(std::hypot(p.X - 40, p.Z - 20) - 20, p.Y);
}

// The walls of a bent tube are meshed as finely as the tolerances ask around the tube and along its bend: the
// middle of every wall triangle lies within the chord tolerance of the wall, give or take the diagonal's share,
// and the normals turn from vertex to vertex by no more than the angle tolerance, or a diagonal's share of it.
TEST(Tessellation, TubeWallsFollowTheTolerances) {
  struct Case {
    const char* name;
    double chord;
    double angle;
  };
  const Case cases[] = {{"fine chords", 0.01, 0.35}, {"coarse chords, 20 degrees", 1.0, 20 * M_PI / 180}};
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh mesh = Tessellate(tube, c.chord, c.angle);
    int wall_triangles = 0;
    double worst_stray = 0;  // of a wall triangle's middle from its wall
    double worst_turn = 0;   // between the normals at two vertices of a wall triangle
    for (const auto& t : mesh.triangles) {
      double radius[3] = {};
      for (int k = 0; k < 3; ++k) radius[k] = DistanceFromLineThenBend(mesh.vertices[t[k]]);
      const double wall = std::abs(radius[0] - 5) < 1e-9 ? 5 : 4;
      const bool on_wall =
          std::all_of(std::begin(radius), std::end(radius), [&](double r) { return std::abs(r - wall) < 1e-9; });
      const bool on_cap = mesh.normals[t[0]].X < -0.999 || mesh.normals[t[0]].Z > 0.999;
      if (!on_wall || on_cap) continue;
      ++wall_triangles;
      const Point3d& a = mesh.vertices[t[0]];
      const Point3d& b = mesh.vertices[t[1]];
      const Point3d& d = mesh.vertices[t[2]];
      const Point3d middle{(a.X + b.X + d.X) / 3, (a.Y + b.Y + d.Y) / 3, (a.Z + b.Z + d.Z) / 3};
      worst_stray = std::max(worst_stray, std::abs(DistanceFromLineThenBend(middle) - wall));
      for (int k = 0; k < 3; ++k) {
        const Vector3d& m = mesh.normals[t[k]];
        const Vector3d& n = mesh.normals[t[(k + 1) % 3]];
        worst_turn = std::max(worst_turn, std::acos(std::min(1.0, m.X * n.X + m.Y * n.Y + m.Z * n.Z)));
      }
    }
    EXPECT_LT(worst_stray, 2 * c.chord);
    EXPECT_LT(worst_turn, 1.5 * c.angle);
    EXPECT_GT(wall_triangles, 0);
  }
}

}  // namespace
}  // namespace kernel
