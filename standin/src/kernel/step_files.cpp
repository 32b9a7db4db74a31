#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <string>

#include "kernel/kernel_internal.h"

namespace standin::kernel {

namespace {
using internal::Guarded;

// The STEP translators report their progress on the default messenger; only failures are worth printing. Done
// once per process.
void QuietTranslators() {
  static const bool kQuieted = [] {
    const Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->Printers();
    for (int i = 1; i <= printers.Length(); ++i) printers.Value(i)->SetTraceLevel(Message_Fail);
    return true;
  }();
  (void)kQuieted;
}
}  // namespace

SolidShape SolidShape::ReadStep(const std::string& path) {
  return Guarded("reading a STEP file", [&] {
    QuietTranslators();
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
      throw KernelError("cannot read the STEP file '" + path + "'");
    }
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    TopoDS_Compound solids;
    BRep_Builder builder;
    builder.MakeCompound(solids);
    int count = 0;
    TopoDS_Shape only;
    for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
      builder.Add(solids, explorer.Current());
      only = explorer.Current();
      ++count;
    }
    if (count == 0) throw KernelError("the STEP file '" + path + "' holds no solid");
    return internal::SolidFromShape(count == 1 ? only : TopoDS_Shape(solids));
  });
}

void WriteStep(const std::string& path, const std::vector<SolidShape>& solids, const std::vector<CurveShape>& curves) {
  Guarded("writing a STEP file", [&] {
    QuietTranslators();
    STEPControl_Writer writer;
    for (const SolidShape& solid : solids) {
      if (writer.Transfer(internal::ShapeOf(solid), STEPControl_AsIs) != IFSelect_RetDone) {
        throw KernelError("cannot translate a solid for the STEP file '" + path + "'");
      }
    }
    if (!curves.empty()) {
      TopoDS_Compound edges;
      BRep_Builder builder;
      builder.MakeCompound(edges);
      for (const CurveShape& curve : curves) builder.Add(edges, internal::EdgeOf(curve));
      if (writer.Transfer(edges, STEPControl_AsIs) != IFSelect_RetDone) {
        throw KernelError("cannot translate the curves for the STEP file '" + path + "'");
      }
    }
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot write the STEP file '" + path + "'");
  });
}

}  // namespace standin::kernel
