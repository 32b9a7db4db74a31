#include <BRepBuilderAPI_MakeWire.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Wire.hxx>
#include <XSControl_WorkSession.hxx>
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
      if (!make_wire.IsDone()) throw KernelError("the curves of " + named.name + " do not join into a wire");
      kernel::internal::TransferNamedShape(writer, make_wire.Wire(), named.name, path);
    }
    writer.WS()->ComputeGraph(Standard_True);
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot write the STEP file '" + path + "'");
  });
}

}  // namespace extraction
