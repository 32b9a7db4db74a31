// Stub section and solid pieces, replaced piece by piece.
#include "kernel/kernel_internal.h"

namespace standin::kernel {
namespace {
[[noreturn]] void NotImplemented() { throw KernelError("not implemented"); }
}  // namespace

struct SolidShape::Impl {};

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
