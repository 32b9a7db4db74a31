#include <gtest/gtest.h>

#include <cmath>

#include "kernel/kernel.h"
#include "kernel_test_models.h"

namespace standin::kernel {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaneGeometry plane{{20, 0, 0}, {1, 0, 0}};
    const double loops_before = SectionByPlane(c.solid, plane, SectionMethod::kCulled).size();
    const Mesh mesh = Tessellate(c.solid, 0.01, 0.35);
    ASSERT_FALSE(mesh.triangles.empty());
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    for (const auto& t : mesh.triangles) {
      for (const std::uint32_t v : t) ASSERT_LT(v, mesh.vertices.size());
    }
    const MeshFigures figures = Measure(mesh);
    EXPECT_NEAR(figures.volume, c.volume, c.relative_tolerance * c.volume);
    EXPECT_LT(figures.worst_unit, 1e-6);
    EXPECT_GT(figures.worst_alignment, 0.5);
    EXPECT_EQ(SectionByPlane(c.solid, plane, SectionMethod::kCulled).size(), loops_before);
  }
  EXPECT_THROW(Tessellate(SolidShape::Box({0, 0, 0}, {1, 1, 1}), 0, 0.3), std::invalid_argument);
}

}  // namespace
}  // namespace standin::kernel
