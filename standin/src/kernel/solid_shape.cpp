#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kernel/kernel_internal.h"

namespace standin::kernel {

// A face's bounding box as centre and half extents, so that the plane test is a few multiplications.
struct FaceBox {
  double center[3];
  double half[3];
};

struct SolidShape::Impl {
  TopoDS_Shape shape;
  std::vector<TopoDS_Face> faces;
  std::vector<FaceBox> boxes;  // one per face, same order
  Bounds bounds;
};

namespace {
using internal::Guarded;

// Widens each face's box beyond the face's tolerance, so that a plane that touches the face within rounding still
// counts as crossing it: an absolute part, and a part relative to the box's distance from the origin.
constexpr double kBoxMargin = 1e-6;
constexpr double kRelativeBoxMargin = 1e-12;
}  // namespace

SolidShape::SolidShape(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

SolidShape SolidShape::Box(const Point3d& min, const Point3d& max) {
  internal::RequireFinite(min, "box minimum corner");
  internal::RequireFinite(max, "box maximum corner");
  if (!(min.X < max.X && min.Y < max.Y && min.Z < max.Z)) {
    throw std::invalid_argument("a box's minimum corner must lie below its maximum corner on every axis");
  }
  return Guarded("making a box", [&] {
    BRepPrimAPI_MakeBox make_box(gp_Pnt(min.X, min.Y, min.Z), gp_Pnt(max.X, max.Y, max.Z));
    return internal::SolidFromShape(make_box.Solid());
  });
}

Bounds SolidShape::GetBounds() const { return impl_->bounds; }

double SolidShape::Volume() const {
  return Guarded("measuring a volume", [&] {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(impl_->shape, properties, 1e-9, /*OnlyClosed=*/Standard_True);
    return properties.Mass();
  });
}

std::size_t SolidShape::FaceCount() const { return impl_->faces.size(); }

namespace internal {

const TopoDS_Shape& ShapeOf(const SolidShape& solid) { return solid.impl().shape; }

SolidShape SolidFromShape(const TopoDS_Shape& shape) {
  return Guarded("indexing a solid's faces", [&] {
    auto impl = std::make_shared<SolidShape::Impl>();
    impl->shape = shape;
    Bnd_Box whole;
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      const TopoDS_Face& face = TopoDS::Face(explorer.Current());
      // The optimal box holds the whole face: the quick box of a face on a torus may miss most of it.
      Bnd_Box box;
      BRepBndLib::AddOptimal(face, box, /*useTriangulation=*/Standard_False, /*useShapeTolerance=*/Standard_False);
      whole.Add(box);
      double x0, y0, z0, x1, y1, z1;
      box.Get(x0, y0, z0, x1, y1, z1);
      const double reach =
          std::max({std::abs(x0), std::abs(y0), std::abs(z0), std::abs(x1), std::abs(y1), std::abs(z1)});
      box.Enlarge(BRep_Tool::MaxTolerance(face, TopAbs_VERTEX) + kBoxMargin + kRelativeBoxMargin * reach);
      box.Get(x0, y0, z0, x1, y1, z1);
      impl->faces.push_back(face);
      impl->boxes.push_back(
          FaceBox{{(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2, (z1 - z0) / 2}});
    }
    if (impl->faces.empty()) throw KernelError("the shape has no faces");
    double x0, y0, z0, x1, y1, z1;
    whole.Get(x0, y0, z0, x1, y1, z1);
    impl->bounds = Bounds{Point3d{x0, y0, z0}, Point3d{x1, y1, z1}};
    return SolidShape(std::move(impl));
  });
}

std::vector<TopoDS_Face> FacesCrossedBy(const SolidShape& solid, const PlaneGeometry& plane) {
  const SolidShape::Impl& impl = solid.impl();
  const double n[3] = {plane.normal.X, plane.normal.Y, plane.normal.Z};
  const double o[3] = {plane.origin.X, plane.origin.Y, plane.origin.Z};
  std::vector<TopoDS_Face> crossed;
  for (std::size_t i = 0; i < impl.boxes.size(); ++i) {
    const FaceBox& box = impl.boxes[i];
    double distance = 0.0;
    double reach = 0.0;
    for (int k = 0; k < 3; ++k) {
      distance += n[k] * (box.center[k] - o[k]);
      reach += std::abs(n[k]) * box.half[k];
    }
    if (std::abs(distance) <= reach) crossed.push_back(impl.faces[i]);
  }
  return crossed;
}

}  // namespace internal
}  // namespace standin::kernel
