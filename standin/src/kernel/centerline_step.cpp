/*
 * Writes named chains of curves to one STEP file. Each chain is joined into a wire and transferred
 * into a single writer, and the entities this produced are then looked up in the writer's transfer
 * process to receive the chain's name. The naming has to come after the transfer, which creates
 * those entities, and before the write, which puts them in the file. A failure at any chain throws
 * before the file is written.
 */
#include <BRepBuilderAPI_MakeWire.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepRepr_CharacterizedDefinition.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_RepresentedDefinition.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Wire.hxx>
#include <TransferBRep.hxx>
#include <TransferBRep_ShapeMapper.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_FinderProcess.hxx>
#include <Transfer_SimpleBinderOfTransient.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>
#include <string>

#include "kernel/centerline_extraction.h"
#include "kernel/kernel_internal.h"

namespace standin::kernel {

void WriteCenterlineStep(const std::string& path, const std::vector<NamedPath>& paths) {
  internal::Guarded("writing a centerline STEP file", [&] {
    internal::QuietTranslators();
    STEPControl_Writer writer;
    for (const NamedPath& named : paths) {
      BRepBuilderAPI_MakeWire make_wire;
      // The curves must come in path order, since each added edge has to connect to the wire built
      // so far. A path without curves also fails the check below, as an empty wire is never done.
      for (const CurveShape& curve : named.curves) make_wire.Add(internal::EdgeOf(curve));
      if (!make_wire.IsDone()) throw KernelError("the curves of " + named.name + " do not join into a wire");
      const TopoDS_Wire wire = make_wire.Wire();
      if (writer.Transfer(wire, STEPControl_AsIs) != IFSelect_RetDone) {
        throw KernelError("cannot translate " + named.name + " for the STEP file '" + path + "'");
      }
      // The wire goes into the file as a product of its own holding a curve set; the product, its representation and
      // the curve set carry the path's name.
      const Handle(Transfer_FinderProcess) process = writer.WS()->TransferWriter()->FinderProcess();
      // The mapper is the key under which the transfer process holds the results for this wire.
      const Handle(TransferBRep_ShapeMapper) mapper = TransferBRep::ShapeMapper(process, wire);
      const Handle(TCollection_HAsciiString) name = new TCollection_HAsciiString(named.name.c_str());
      bool named_product = false;
      // One shape can have several results, chained through NextResult, so the loop goes through
      // all of them and does not stop at the first that takes a name.
      for (Handle(Transfer_Binder) binder = process->Find(mapper); !binder.IsNull(); binder = binder->NextResult()) {
        const auto simple = Handle(Transfer_SimpleBinderOfTransient)::DownCast(binder);
        if (simple.IsNull() || !simple->HasResult()) continue;
        const Handle(Standard_Transient)& result = simple->Result();
        if (const auto item = Handle(StepRepr_RepresentationItem)::DownCast(result)) {
          item->SetName(name);
        } else if (const auto representation = Handle(StepRepr_Representation)::DownCast(result)) {
          representation->SetName(name);
        } else if (const auto shape = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(result)) {
          const Handle(StepBasic_ProductDefinition) definition =
              shape->Definition().PropertyDefinition()->Definition().ProductDefinition();
          // The definition is a choice of several STEP types, and the handle is null when it holds
          // something other than a product definition.
          if (definition.IsNull()) continue;
          const Handle(StepBasic_Product) product = definition->Formation()->OfProduct();
          product->SetName(name);
          product->SetId(name);
          named_product = true;
        }
      }
      // Failing here keeps a path from reaching the file under a name that is not its own.
      if (!named_product) throw KernelError("cannot name " + named.name + " in the STEP file '" + path + "'");
    }
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot write the STEP file '" + path + "'");
  });
}

}  // namespace standin::kernel
