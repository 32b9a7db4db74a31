/*
 * Completes the Impl types of CurveShape and SolidShape and defines their members, along with the
 * free functions for sections, wire measures and STEP output. The two constructors keep a shared
 * pointer to an Impl. The other functions pass control to one helper that throws KernelError, so
 * they return no value and read no argument.
 */
#include "kernel/kernel.h"

namespace standin::kernel {
namespace {
// The noreturn attribute lets functions with a result type call this as their whole body without a
// return statement.
[[noreturn]] void NotImplemented() { throw KernelError("not implemented"); }
}  // namespace

// These definitions complete the nested types, which lets the shared pointers be used here.
struct CurveShape::Impl {};
struct SolidShape::Impl {};

// Moving the pointer passes on the caller's share without touching the reference count. A null
// pointer is stored as it is.
CurveShape::CurveShape(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
CurveShape CurveShape::Line(const Point3d&, const Point3d&) { NotImplemented(); }
CurveShape CurveShape::ArcThroughPoints(const Point3d&, const Point3d&, const Point3d&) { NotImplemented(); }
std::string CurveShape::Kind() const { NotImplemented(); }
Point3d CurveShape::Start() const { NotImplemented(); }
Point3d CurveShape::End() const { NotImplemented(); }
bool CurveShape::Closed() const { NotImplemented(); }
double CurveShape::Length() const { NotImplemented(); }
Point3d CurveShape::PointAtLengthFraction(double) const { NotImplemented(); }
Vector3d CurveShape::TangentAtLengthFraction(double) const { NotImplemented(); }
std::optional<Point3d> CurveShape::Center() const { NotImplemented(); }
double CurveShape::Radius() const { NotImplemented(); }
std::vector<Point3d> CurveShape::Sample(double) const { NotImplemented(); }
CurveShape CurveShape::ToLocal(const Frame&) const { NotImplemented(); }
CurveShape CurveShape::ToModel(const Frame&) const { NotImplemented(); }

SolidShape::SolidShape(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
SolidShape SolidShape::Box(const Point3d&, const Point3d&) { NotImplemented(); }
SolidShape SolidShape::Tube(const std::vector<CurveShape>&, double, double) { NotImplemented(); }
SolidShape SolidShape::ReadStep(const std::string&) { NotImplemented(); }
Bounds SolidShape::GetBounds() const { NotImplemented(); }
double SolidShape::Volume() const { NotImplemented(); }
std::size_t SolidShape::FaceCount() const { NotImplemented(); }

std::vector<Wire> SectionByPlane(const SolidShape&, const PlaneGeometry&, SectionMethod) { NotImplemented(); }
WireMeasure MeasureWire(const Wire&, const Vector3d&) { NotImplemented(); }
void WriteStep(const std::string&, const std::vector<SolidShape>&, const std::vector<CurveShape>&) { NotImplemented(); }

}  // namespace standin::kernel
