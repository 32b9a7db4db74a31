#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BVH_BoxSet.hxx>
#include <BVH_Traverse.hxx>
#include <BndLib.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Torus.hxx>
#include <stdexcept>

#include "kernel/kernel_internal.h"
#include "kernel/section_faces.h"

namespace kernel {

namespace {
// The faces' cull boxes, each holding the position of its face.
using FaceBoxes = BVH_BoxSet<Standard_Real, 3, int>;
}  // namespace

struct SolidShape::Impl {
  TopoDS_Shape shape;
  std::vector<TopoDS_Shape> solids;  // the shape's solids in order, or the shape itself when it holds none
  std::vector<std::shared_ptr<const internal::SectionFace>> faces;  // the faces of each solid in turn
  std::vector<int> face_solids;                                     // per face, the position of its solid
  std::vector<std::size_t> first_faces;  // per solid, the position of its first face; then the number of faces
  opencascade::handle<FaceBoxes> boxes;  // with its tree built
  std::vector<Bnd_Box> solid_boxes;      // per solid
  Bounds bounds;
};

namespace {
using internal::Guarded;

// The traversal needs no metric; this one is initialised, as the traversal leaves its metrics to their constructor.
struct NoMetric {
  bool unused = false;
};

// Selects the faces whose boxes the plane crosses, descending only into the tree's nodes whose boxes it crosses.
class PlaneCrossing : public BVH_Traverse<Standard_Real, 3, FaceBoxes, NoMetric> {
 public:
  PlaneCrossing(const PlaneGeometry& plane, std::vector<int>& selected)
      : normal_{plane.normal.X, plane.normal.Y, plane.normal.Z},
        origin_{plane.origin.X, plane.origin.Y, plane.origin.Z},
        selected_(selected) {}

  Standard_Boolean RejectNode(const BVH_Vec3d& low, const BVH_Vec3d& high, NoMetric&) const override {
    return !Crosses(low, high);
  }

  Standard_Boolean Accept(const Standard_Integer index, const NoMetric&) override {
    if (!Crosses(myBVHSet->Box(index).CornerMin(), myBVHSet->Box(index).CornerMax())) return Standard_False;
    selected_.push_back(myBVHSet->Element(index));
    return Standard_True;
  }

 private:
  // Whether the plane meets the box: its centre lies no farther from the plane than the box reaches along the
  // plane's normal.
  bool Crosses(const BVH_Vec3d& low, const BVH_Vec3d& high) const {
    double distance = 0.0;
    double reach = 0.0;
    for (int k = 0; k < 3; ++k) {
      distance += normal_[k] * ((low[k] + high[k]) / 2 - origin_[k]);
      reach += std::abs(normal_[k]) * (high[k] - low[k]) / 2;
    }
    return std::abs(distance) <= reach;
  }

  double normal_[3];
  double origin_[3];
  std::vector<int>& selected_;
};

// Widens each face's box beyond the face's tolerance, so that a plane that touches the face within rounding still
// counts as crossing it: an absolute part, and a part relative to the box's distance from the origin.
constexpr double kBoxMargin = 1e-6;
constexpr double kRelativeBoxMargin = 1e-12;
// Two solids overlap when their common volume exceeds this share of the smaller one's volume; below it, they only
// touch within rounding.
constexpr double kOverlapShare = 1e-9;

double VolumeOf(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties, 1e-9, /*OnlyClosed=*/Standard_True);
  return properties.Mass();
}

// A box that holds the whole face. OCCT's quick box of a face on a torus may miss most of it, and its optimal box,
// found by a search over the surface, costs tens of milliseconds; a torus's face lies within its minor radius of
// the arc of its centre circle that the face spans, whose box is exact. The quick box holds a face on the other
// elementary surfaces and on B-splines (their poles' box); other surfaces take the optimal box.
void AddFaceBox(const TopoDS_Face& face, Bnd_Box& box) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  switch (surface.GetType()) {
    case GeomAbs_Torus: {
      const gp_Torus torus = surface.Torus();
      double u_min = 0;
      double u_max = 0;
      double v_min = 0;
      double v_max = 0;
      BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
      // The centre circle in the torus's own parametrisation: the right-handed frame keeps its X and Y directions,
      // whatever the handedness of the torus's frame.
      Bnd_Box arc;
      BndLib::Add(gp_Circ(torus.Position().Ax2(), torus.MajorRadius()), u_min, u_max, 0.0, arc);
      double x0, y0, z0, x1, y1, z1;
      arc.Get(x0, y0, z0, x1, y1, z1);
      const double r = torus.MinorRadius();
      // Widened by its own corners: a gap of the box would pass on to every box it is added to.
      box.Update(x0 - r, y0 - r, z0 - r, x1 + r, y1 + r, z1 + r);
      return;
    }
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_BezierSurface:
    case GeomAbs_BSplineSurface:
      BRepBndLib::Add(face, box, /*useTriangulation=*/Standard_False);
      return;
    default:
      BRepBndLib::AddOptimal(face, box, /*useTriangulation=*/Standard_False, /*useShapeTolerance=*/Standard_False);
      return;
  }
}

BVH_Box<Standard_Real, 3> CullBoxOf(const TopoDS_Face& face, Bnd_Box& tight) {
  AddFaceBox(face, tight);
  if (tight.IsVoid()) throw KernelError("a face of the solid has no extent (no geometry bounds it): it is damaged");
  Bnd_Box box = tight;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double reach = std::max({std::abs(x0), std::abs(y0), std::abs(z0), std::abs(x1), std::abs(y1), std::abs(z1)});
  box.Enlarge(BRep_Tool::MaxTolerance(face, TopAbs_VERTEX) + kBoxMargin + kRelativeBoxMargin * reach);
  box.Get(x0, y0, z0, x1, y1, z1);
  return BVH_Box<Standard_Real, 3>(BVH_Vec3d(x0, y0, z0), BVH_Vec3d(x1, y1, z1));
}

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

SolidShape SolidShape::Combined(const std::vector<SolidShape>& parts) {
  if (parts.empty()) throw std::invalid_argument("a combined body needs at least one part");
  if (parts.size() == 1) return parts.front();
  return Guarded("combining solids", [&] {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const SolidShape& part : parts) {
      for (const TopoDS_Shape& solid : part.impl().solids) builder.Add(compound, solid);
    }
    return internal::SolidFromShape(compound);
  });
}

SolidShape SolidShape::ConvertedToBSplines() const {
  return Guarded("converting a solid to B-splines", [&] {
    BRepBuilderAPI_NurbsConvert convert(impl_->shape, /*Copy=*/Standard_True);
    if (!convert.IsDone()) throw KernelError("the conversion to B-splines failed");
    return internal::SolidFromShape(convert.Shape());
  });
}

Bounds SolidShape::GetBounds() const { return impl_->bounds; }

double SolidShape::Volume() const {
  return Guarded("measuring a volume", [&] { return VolumeOf(impl_->shape); });
}

std::size_t SolidShape::FaceCount() const { return impl_->faces.size(); }

std::size_t SolidShape::SolidCount() const { return impl_->solids.size(); }

std::vector<std::pair<int, int>> SolidShape::OverlappingSolids() const {
  return Guarded("finding overlapping solids", [&] {
    const std::vector<TopoDS_Shape>& solids = impl_->solids;
    std::vector<double> volumes(solids.size(), -1.0);
    const auto volume = [&](std::size_t i) {
      if (volumes[i] < 0) volumes[i] = std::abs(VolumeOf(solids[i]));
      return volumes[i];
    };
    std::vector<std::pair<int, int>> overlapping;
    for (std::size_t a = 0; a < solids.size(); ++a) {
      for (std::size_t b = a + 1; b < solids.size(); ++b) {
        if (impl_->solid_boxes[a].IsOut(impl_->solid_boxes[b])) continue;
        // A pair whose common part cannot be computed is listed too: a warning too many beats a wrong area.
        BRepAlgoAPI_Common common(solids[a], solids[b]);
        if (!common.IsDone() || common.HasErrors() ||
            std::abs(VolumeOf(common.Shape())) > kOverlapShare * std::min(volume(a), volume(b))) {
          overlapping.emplace_back(static_cast<int>(a), static_cast<int>(b));
        }
      }
    }
    return overlapping;
  });
}

namespace internal {

const TopoDS_Shape& ShapeOf(const SolidShape& solid) { return solid.impl().shape; }

const TopoDS_Shape& SolidOf(const SolidShape& body, std::size_t position) { return body.impl().solids.at(position); }

std::vector<const SectionFace*> FacesOf(const SolidShape& body, std::size_t position) {
  const SolidShape::Impl& impl = body.impl();
  std::vector<const SectionFace*> faces;
  for (std::size_t i = impl.first_faces.at(position); i < impl.first_faces.at(position + 1); ++i) {
    faces.push_back(impl.faces[i].get());
  }
  return faces;
}

SolidShape SolidFromShape(const TopoDS_Shape& shape) {
  return Guarded("indexing a solid's faces", [&] {
    auto impl = std::make_shared<SolidShape::Impl>();
    impl->shape = shape;
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
      impl->solids.push_back(solids.Current());
    }
    if (impl->solids.empty()) impl->solids.push_back(shape);
    Bnd_Box whole;
    impl->boxes = new FaceBoxes();
    for (std::size_t s = 0; s < impl->solids.size(); ++s) {
      impl->first_faces.push_back(impl->faces.size());
      Bnd_Box solid_box;
      for (TopExp_Explorer explorer(impl->solids[s], TopAbs_FACE); explorer.More(); explorer.Next()) {
        const TopoDS_Face& face = TopoDS::Face(explorer.Current());
        Bnd_Box tight;
        impl->boxes->Add(static_cast<int>(impl->faces.size()), CullBoxOf(face, tight));
        impl->faces.push_back(DescribeForSection(face));
        impl->face_solids.push_back(static_cast<int>(s));
        solid_box.Add(tight);
      }
      whole.Add(solid_box);
      impl->solid_boxes.push_back(solid_box);
    }
    impl->first_faces.push_back(impl->faces.size());
    impl->boxes->Build();
    if (impl->faces.empty()) throw KernelError("the shape has no faces");
    double x0, y0, z0, x1, y1, z1;
    whole.Get(x0, y0, z0, x1, y1, z1);
    impl->bounds = Bounds{Point3d{x0, y0, z0}, Point3d{x1, y1, z1}};
    return SolidShape(std::move(impl));
  });
}

std::vector<std::vector<const SectionFace*>> FacesCrossedBy(const SolidShape& body, const PlaneGeometry& plane) {
  const SolidShape::Impl& impl = body.impl();
  std::vector<int> selected;
  PlaneCrossing crossing(plane, selected);
  crossing.SetBVHSet(impl.boxes.get());
  crossing.Select();
  // In the order of the faces, as a scan would find them.
  std::sort(selected.begin(), selected.end());
  std::vector<std::vector<const SectionFace*>> crossed(impl.solids.size());
  for (int face : selected) crossed[impl.face_solids[face]].push_back(impl.faces[face].get());
  return crossed;
}

}  // namespace internal
}  // namespace kernel
