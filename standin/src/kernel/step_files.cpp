/*
 * Translates each solid, then all curves together, into one in-memory STEP model and writes it to
 * disk last, so a shape that fails to translate leaves the file at the path untouched.
 */
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <string>

#include "kernel/kernel_internal.h"

namespace standin::kernel {

namespace internal {

void QuietTranslators() {
  // A function-local static is initialised once, even under concurrent calls, so printers added to
  // the messenger after the first call keep their own level.
  static const bool kQuieted = [] {
    const Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->Printers();
    // The default messenger is shared process-wide, so this also silences lesser messages from
    // other OCCT code. OCCT sequences count from 1.
    for (int i = 1; i <= printers.Length(); ++i) printers.Value(i)->SetTraceLevel(Message_Fail);
    return true;
  }();
  (void)kQuieted;
}

}  // namespace internal

namespace {
using internal::Guarded;
}  // namespace

void WriteStep(const std::string& path, const std::vector<SolidShape>& solids, const std::vector<CurveShape>& curves) {
  Guarded("writing a STEP file", [&] {
    internal::QuietTranslators();
    STEPControl_Writer writer;
    for (const SolidShape& solid : solids) {
      if (writer.Transfer(internal::ShapeOf(solid), STEPControl_AsIs) != IFSelect_RetDone) {
        throw KernelError("cannot translate a solid for the STEP file '" + path + "'");
      }
    }
    // Skipped without curves, so that no empty compound is transferred.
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
