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
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepGeom_CompositeCurve.hxx>
#include <StepGeom_CompositeCurveSegment.hxx>
#include <StepGeom_Curve.hxx>
#include <StepGeom_HArray1OfCompositeCurveSegment.hxx>
#include <StepRepr_CharacterizedDefinition.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_RepresentedDefinition.hxx>
#include <StepShape_GeometricCurveSet.hxx>
#include <StepShape_HArray1OfGeometricSetSelect.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <TransferBRep.hxx>
#include <TransferBRep_ShapeMapper.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_FinderProcess.hxx>
#include <Transfer_SimpleBinderOfTransient.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>
#include <fstream>
#include <string>

#include "cad_read_process.h"
#include "kernel/kernel_internal.h"
#include "kernel/section_faces.h"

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

void WriteModelText(STEPControl_Writer& writer, const std::string& path) {
  const Handle(StepData_StepModel) model = writer.Model();
  const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(writer.WS()->Protocol());
  if (model.IsNull() || protocol.IsNull()) throw KernelError("cannot write the STEP file '" + path + "': no model");
  StepData_StepWriter text(model);
  text.SendModel(protocol);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const bool printed = out.is_open() && text.Print(out);
  out.close();
  if (!printed || !out) throw KernelError("cannot write the STEP file '" + path + "'");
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

// The curve sets that the translation made of a compound of wires: results of their own or items of the shape's
// representation, in order.
std::vector<Handle(StepShape_GeometricCurveSet)> CurveSetsOf(STEPControl_Writer& writer, const TopoDS_Shape& shape) {
  std::vector<Handle(StepShape_GeometricCurveSet)> sets;
  const Handle(Transfer_FinderProcess) process = writer.WS()->TransferWriter()->FinderProcess();
  const Handle(TransferBRep_ShapeMapper) mapper = TransferBRep::ShapeMapper(process, shape);
  for (Handle(Transfer_Binder) binder = process->Find(mapper); !binder.IsNull(); binder = binder->NextResult()) {
    const auto simple = Handle(Transfer_SimpleBinderOfTransient)::DownCast(binder);
    if (simple.IsNull() || !simple->HasResult()) continue;
    if (const auto set = Handle(StepShape_GeometricCurveSet)::DownCast(simple->Result())) sets.push_back(set);
    const auto representation = Handle(StepRepr_Representation)::DownCast(simple->Result());
    if (representation.IsNull()) continue;
    for (int i = 1; i <= representation->NbItems(); ++i) {
      if (const auto set = Handle(StepShape_GeometricCurveSet)::DownCast(representation->ItemsValue(i))) {
        sets.push_back(set);
      }
    }
  }
  return sets;
}

// The number of edges of each wire of the compound; empty where a member is no wire.
std::vector<int> EdgeCountsOfWires(const TopoDS_Compound& compound) {
  std::vector<int> counts;
  for (TopoDS_Iterator member(compound); member.More(); member.Next()) {
    if (member.Value().ShapeType() != TopAbs_WIRE) return {};
    int edges = 0;
    for (TopoDS_Iterator edge(member.Value()); edge.More(); edge.Next()) ++edges;
    counts.push_back(edges);
  }
  return counts;
}

// The curves of the sets in order, where they are all curves; else none.
std::vector<Handle(StepGeom_Curve)> CurvesOfSets(const std::vector<Handle(StepShape_GeometricCurveSet)>& sets) {
  std::vector<Handle(StepGeom_Curve)> curves;
  for (const Handle(StepShape_GeometricCurveSet) & set : sets) {
    for (int i = 1; i <= set->NbElements(); ++i) {
      curves.push_back(Handle(StepGeom_Curve)::DownCast(set->ElementsValue(i).Value()));
      if (curves.back().IsNull()) return {};
    }
  }
  return curves;
}

// One composite curve per wire of that many edges, of the curves in order, added to the model with its segments.
std::vector<Handle(StepGeom_CompositeCurve)> CompositeCurves(const std::vector<Handle(StepGeom_Curve)>& curves,
                                                             const std::vector<int>& edge_counts,
                                                             const std::string& name,
                                                             const Handle(StepData_StepModel) & model) {
  std::vector<Handle(StepGeom_CompositeCurve)> composites;
  std::size_t next = 0;
  for (std::size_t w = 0; w < edge_counts.size(); ++w) {
    const Handle(StepGeom_HArray1OfCompositeCurveSegment) segments =
        new StepGeom_HArray1OfCompositeCurveSegment(1, edge_counts[w]);
    for (int k = 1; k <= edge_counts[w]; ++k) {
      const Handle(StepGeom_CompositeCurveSegment) segment = new StepGeom_CompositeCurveSegment;
      segment->Init(StepGeom_tcContinuous, Standard_True, curves[next++]);
      segments->SetValue(k, segment);
      model->AddEntity(segment);
    }
    const Handle(StepGeom_CompositeCurve) composite = new StepGeom_CompositeCurve;
    const std::string loop_name = name + " loop " + std::to_string(w + 1);
    composite->Init(new TCollection_HAsciiString(loop_name.c_str()), segments, StepData_LFalse);
    // The curves are in the model already: the segments and the composite curve are all that is new.
    model->AddEntity(composite);
    composites.push_back(composite);
  }
  return composites;
}

// The translator writes a compound of wires as curve sets (one for the compound, or one per wire) of each wire's
// edge curves, one after the other, which a reader takes back as loose edges. Each wire's run of curves is joined
// into one composite curve named after the loop (`name` and its position, from 1), which readers take back as a
// wire. Left as it is where the curve sets do not hold exactly one curve per edge.
void JoinWiresIntoCompositeCurves(STEPControl_Writer& writer, const TopoDS_Compound& compound,
                                  const std::string& name) {
  const std::vector<Handle(StepShape_GeometricCurveSet)> sets = CurveSetsOf(writer, compound);
  const std::vector<int> edge_counts = EdgeCountsOfWires(compound);
  if (sets.empty() || edge_counts.empty() || (sets.size() != 1 && sets.size() != edge_counts.size())) return;
  const std::vector<Handle(StepGeom_Curve)> curves = CurvesOfSets(sets);
  int total = 0;
  for (std::size_t w = 0; w < edge_counts.size(); ++w) {
    total += edge_counts[w];
    if (sets.size() != 1 && sets[w]->NbElements() != edge_counts[w]) return;
  }
  if (static_cast<std::size_t>(total) != curves.size()) return;
  const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(writer.WS()->Model());
  if (model.IsNull()) return;
  const std::vector<Handle(StepGeom_CompositeCurve)> composites = CompositeCurves(curves, edge_counts, name, model);
  // One composite curve per set where each wire has its set, else all in the one set.
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const std::size_t first = sets.size() == 1 ? 0 : s;
    const std::size_t count = sets.size() == 1 ? composites.size() : 1;
    const Handle(StepShape_HArray1OfGeometricSetSelect) elements =
        new StepShape_HArray1OfGeometricSetSelect(1, static_cast<int>(count));
    for (std::size_t k = 0; k < count; ++k) {
      StepShape_GeometricSetSelect element;
      element.SetValue(composites[first + k]);
      elements->SetValue(static_cast<int>(k) + 1, element);
    }
    sets[s]->SetElements(elements);
  }
}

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

void PrepareStepWriting() {
  Guarded("setting up the STEP translator", [] {
    internal::QuietTranslators();
    STEPControl_Controller::Init();
  });
}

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
      if (writer.Transfer(internal::ShapeOf(solid), STEPControl_AsIs, Standard_False) != IFSelect_RetDone) {
        throw KernelError("cannot translate a solid for the STEP file '" + path + "'");
      }
    }
    if (!curves.empty()) {
      TopoDS_Compound edges;
      BRep_Builder builder;
      builder.MakeCompound(edges);
      for (const CurveShape& curve : curves) builder.Add(edges, internal::EdgeOf(curve));
      if (writer.Transfer(edges, STEPControl_AsIs, Standard_False) != IFSelect_RetDone) {
        throw KernelError("cannot translate the curves for the STEP file '" + path + "'");
      }
    }
    // A compound translated as one shape rather than as an assembly of its members, so that a compound of wires
    // becomes one product holding one curve set.
    const ScopedStaticMode compounds_as_one_shape("write.step.assembly", 0);
    for (const NamedWires& named : named_wires) {
      if (named.wires.empty()) continue;
      const TopoDS_Compound compound = CompoundOfWires(named.wires);
      internal::TransferNamedShape(writer, compound, named.name, path);
      JoinWiresIntoCompositeCurves(writer, compound, named.name);
    }
    internal::WriteModelText(writer, path);
    internal::StepFileWritten(path);
  });
}

void WriteNamedSolidsStep(const std::string& path, const SolidShape& body, const std::vector<std::string>& names,
                          const std::string& unnamed) {
  Guarded("writing a STEP file", [&] {
    internal::QuietTranslators();
    STEPControl_Controller::Init();
    const ScopedStaticMode without_curves_on_faces("write.surfacecurve.mode", 0);
    STEPControl_Writer writer;
    const std::size_t count = body.SolidCount();
    for (std::size_t position = 0; position < count; ++position) {
      std::string name = position < names.size() ? names[position] : std::string();
      if (name.empty()) name = count == 1 ? unnamed : unnamed + " " + std::to_string(position + 1);
      internal::TransferNamedShape(writer, internal::SolidOf(body, position), name, path);
    }
    internal::WriteModelText(writer, path);
    internal::StepFileWritten(path);
  });
}

}  // namespace kernel
