/*
 * Joins the curves of each named path into one wire, hands it to a writer under the path's name,
 * and writes all the paths to a single STEP file.
 */
#include <BRepBuilderAPI_MakeWire.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Wire.hxx>
#include <string>

#include "extraction/centerline_extraction.h"
#include "kernel/kernel_internal.h"

namespace extraction {

void WriteCenterlineStep(const std::string& path, const std::vector<NamedPath>& paths) {
  kernel::internal::Guarded("writing a centerline STEP file", [&] {
    kernel::internal::QuietTranslators();
    STEPControl_Writer writer;
    for (const NamedPath& named : paths) {
      BRepBuilderAPI_MakeWire make_wire;
      for (const CurveShape& curve : named.curves) make_wire.Add(kernel::internal::EdgeOf(curve));
      // An empty curve list fails here too, and the throw skips WriteModelText for every path.
      if (!make_wire.IsDone()) throw KernelError("the curves of " + named.name + " do not join into a wire");
      kernel::internal::TransferNamedShape(writer, make_wire.Wire(), named.name, path);
    }
    kernel::internal::WriteModelText(writer, path);
  });
}

}  // namespace extraction
