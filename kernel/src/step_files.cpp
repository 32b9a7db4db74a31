#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Controller.hxx>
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
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <TransferBRep.hxx>
#include <TransferBRep_ShapeMapper.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_FinderProcess.hxx>
#include <Transfer_SimpleBinderOfTransient.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>
#include <string>

#include "kernel/kernel_internal.h"

namespace kernel {

namespace internal {

void QuietTranslators() {
  static const bool kQuieted = [] {
    const Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->Printers();
    for (int i = 1; i <= printers.Length(); ++i) printers.Value(i)->SetTraceLevel(Message_Fail);
    return true;
  }();
  (void)kQuieted;
}

void TransferNamedShape(STEPControl_Writer& writer, const TopoDS_Shape& shape, const std::string& name,
                        const std::string& path) {
  if (writer.Transfer(shape, STEPControl_AsIs, Standard_False) != IFSelect_RetDone) {
    throw KernelError("cannot translate " + name + " for the STEP file '" + path + "'");
  }
  // The translation's results for the shape: the curve set (an item), its representation and the shape definition
  // that ties the representation to the product.
  const Handle(Transfer_FinderProcess) process = writer.WS()->TransferWriter()->FinderProcess();
  const Handle(TransferBRep_ShapeMapper) mapper = TransferBRep::ShapeMapper(process, shape);
  const Handle(TCollection_HAsciiString) step_name = new TCollection_HAsciiString(name.c_str());
  bool named_product = false;
  for (Handle(Transfer_Binder) binder = process->Find(mapper); !binder.IsNull(); binder = binder->NextResult()) {
    const auto simple = Handle(Transfer_SimpleBinderOfTransient)::DownCast(binder);
    if (simple.IsNull() || !simple->HasResult()) continue;
    const Handle(Standard_Transient)& result = simple->Result();
    if (const auto item = Handle(StepRepr_RepresentationItem)::DownCast(result)) {
      item->SetName(step_name);
    } else if (const auto representation = Handle(StepRepr_Representation)::DownCast(result)) {
      representation->SetName(step_name);
    } else if (const auto definition_representation =
                   Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(result)) {
      const Handle(StepBasic_ProductDefinition) definition =
          definition_representation->Definition().PropertyDefinition()->Definition().ProductDefinition();
      if (definition.IsNull()) continue;
      const Handle(StepBasic_Product) product = definition->Formation()->OfProduct();
      product->SetName(step_name);
      product->SetId(step_name);
      named_product = true;
    }
  }
  if (!named_product) throw KernelError("cannot name " + name + " in the STEP file '" + path + "'");
}

}  // namespace internal

namespace {
using internal::Guarded;

// One of the translators' integer settings, changed while this lives and then put back.
class ScopedStaticMode {
 public:
  ScopedStaticMode(const char* name, int mode) : name_(name), previous_(Interface_Static::IVal(name)) {
    Interface_Static::SetIVal(name_, mode);
  }
  ~ScopedStaticMode() { Interface_Static::SetIVal(name_, previous_); }
  ScopedStaticMode(const ScopedStaticMode&) = delete;
  ScopedStaticMode& operator=(const ScopedStaticMode&) = delete;

 private:
  const char* name_;
  int previous_;
};

// The wires as one compound: each wire whose curves join as one, the curves of any other as loose edges.
TopoDS_Compound CompoundOfWires(const std::vector<Wire>& wires) {
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  for (const Wire& wire : wires) {
    BRepBuilderAPI_MakeWire make_wire;
    for (const CurveShape& curve : wire.curves) make_wire.Add(internal::EdgeOf(curve));
    if (make_wire.IsDone()) {
      builder.Add(compound, make_wire.Wire());
    } else {
      for (const CurveShape& curve : wire.curves) builder.Add(compound, internal::EdgeOf(curve));
    }
  }
  return compound;
}
}  // namespace

void WriteStep(const std::string& path, const std::vector<SolidShape>& solids, const std::vector<CurveShape>& curves,
               const std::vector<NamedWires>& named_wires) {
  Guarded("writing a STEP file", [&] {
    internal::QuietTranslators();
    // The translator's settings exist only once its controller is set up; a setting changed before that is lost.
    STEPControl_Controller::Init();
    // Edges are written by their curves in space alone, without their curves in each face's parameters, which a
    // reader makes again from the surfaces: the file is less than half as large and written about three times as
    // fast.
    const ScopedStaticMode without_curves_on_faces("write.surfacecurve.mode", 0);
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
    // A compound translated as one shape rather than as an assembly of its members, so that a compound of wires
    // becomes one product holding one curve set.
    const ScopedStaticMode compounds_as_one_shape("write.step.assembly", 0);
    for (const NamedWires& named : named_wires) {
      if (!named.wires.empty()) internal::TransferNamedShape(writer, CompoundOfWires(named.wires), named.name, path);
    }
    writer.WS()->ComputeGraph(Standard_True);
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot write the STEP file '" + path + "'");
  });
}

}  // namespace kernel
