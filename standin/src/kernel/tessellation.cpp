#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <cmath>

#include "kernel/kernel_internal.h"

namespace standin::kernel {
namespace {

// Appends the triangulation stored on the face, if any, to the mesh: its nodes moved by the face's location, its
// normals and triangles turned to face outwards where the face is reversed.
void AppendFaceTriangles(const TopoDS_Face& face, Mesh& mesh) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull()) return;
  if (!triangulation->HasNormals()) triangulation->ComputeNormals();
  const gp_Trsf& trsf = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int i = 1; i <= triangulation->NbNodes(); ++i) {
    const gp_Pnt p = triangulation->Node(i).Transformed(trsf);
    gp_Dir n = triangulation->Normal(i).Transformed(trsf);
    if (reversed) n.Reverse();
    mesh.vertices.push_back({p.X(), p.Y(), p.Z()});
    mesh.normals.push_back({n.X(), n.Y(), n.Z()});
  }
  for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
    int a = 0, b = 0, c = 0;
    triangulation->Triangle(i).Get(a, b, c);
    if (reversed) std::swap(b, c);
    mesh.triangles.push_back({first + static_cast<std::uint32_t>(a - 1), first + static_cast<std::uint32_t>(b - 1),
                              first + static_cast<std::uint32_t>(c - 1)});
  }
}

}  // namespace

Mesh Tessellate(const SolidShape& solid, double chord_tolerance, double angle_tolerance) {
  if (!(chord_tolerance > 0) || !std::isfinite(chord_tolerance) || !(angle_tolerance > 0)) {
    throw std::invalid_argument("the tessellation's tolerances must be positive and finite");
  }
  return internal::Guarded("tessellating a solid", [&] {
    // The triangulation is stored on the faces it was made for; a copy keeps it off the solid that the sections
    // cut, whose face bounds must not change with it. The faces are meshed on several threads, each on its own,
    // so the triangles are the same as on one.
    const TopoDS_Shape shape = BRepBuilderAPI_Copy(internal::ShapeOf(solid)).Shape();
    BRepMesh_IncrementalMesh mesher(shape, chord_tolerance, Standard_False, angle_tolerance, Standard_True);
    if (!mesher.IsDone()) throw KernelError("the solid could not be tessellated");
    Mesh mesh;
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      AppendFaceTriangles(TopoDS::Face(explorer.Current()), mesh);
    }
    return mesh;
  });
}

}  // namespace standin::kernel
