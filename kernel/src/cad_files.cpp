// Reading and writing CAD files (STEP and IGES) through the product structure, so that solids keep the names of the
// products that hold them.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGeom_BoundedSurface.hxx>
#include <IGESGeom_TrimmedSurface.hxx>
#include <IGESSolid_Face.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPConstruct_UnitContext.hxx>
#include <ShapeFix_Solid.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Circle.hxx>
#include <StepGeom_ConicalSurface.hxx>
#include <StepGeom_CylindricalSurface.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_Ellipse.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepGeom_SphericalSurface.hxx>
#include <StepGeom_ToroidalSurface.hxx>
#include <StepGeom_Vector.hxx>
#include <StepRepr_GlobalUncertaintyAssignedContext.hxx>
#include <StepRepr_GlobalUnitAssignedContext.hxx>
#include <StepShape_FaceSurface.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad_checks.h"
#include "cad_read_process.h"
#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"

namespace kernel {
namespace {

using internal::Guarded;

enum class CadFormat { kStep, kIges };

std::optional<CadFormat> FormatOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "step" || extension == "stp") return CadFormat::kStep;
  if (extension == "iges" || extension == "igs") return CadFormat::kIges;
  return std::nullopt;
}

const char* FormatName(CadFormat format) { return format == CadFormat::kStep ? "STEP" : "IGES"; }

std::string Format(const gp_Pnt& p) { return geometry::FormatPoint({p.X(), p.Y(), p.Z()}); }

// A transient document of the product structure, closed when it goes out of scope.
class ProductDocument {
 public:
  ProductDocument() { XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document_); }
  ~ProductDocument() { XCAFApp_Application::GetApplication()->Close(document_); }
  ProductDocument(const ProductDocument&) = delete;
  ProductDocument& operator=(const ProductDocument&) = delete;

  Handle(TDocStd_Document) & document() { return document_; }
  Handle(XCAFDoc_ShapeTool) Shapes() const { return XCAFDoc_DocumentTool::ShapeTool(document_->Main()); }

 private:
  Handle(TDocStd_Document) document_;
};

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  TCollection_AsciiString text(name->Get());
  return text.ToCString();
}

// A shape of the product structure with the name of the product it belongs to, placed where the file puts it.
struct ProductShape {
  std::string name;
  TopoDS_Shape shape;
};

void CollectProducts(const TDF_Label& label, const TopLoc_Location& placement, std::vector<ProductShape>& found) {
  TDF_Label product = label;
  TopLoc_Location location = placement;
  if (XCAFDoc_ShapeTool::IsReference(label)) {
    XCAFDoc_ShapeTool::GetReferredShape(label, product);
    location = placement * XCAFDoc_ShapeTool::GetLocation(label);
  }
  if (XCAFDoc_ShapeTool::IsAssembly(product)) {
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(product, components);
    for (int i = 1; i <= components.Length(); ++i) CollectProducts(components.Value(i), location, found);
    return;
  }
  TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(product);
  if (shape.IsNull()) return;
  if (!location.IsIdentity()) shape = shape.Moved(location);
  std::string name = NameOf(product);
  if (name.empty()) name = NameOf(label);
  found.push_back(ProductShape{name, shape});
}

// How many solids the product structure under the label places (a shape of faces without a solid counts as one), each
// product counted once however often it is placed (`counted`), so that a small file of nested instances is counted
// without placing them.
double PlacedSolids(const TDF_Label& label, std::unordered_map<std::string, double>& counted) {
  TDF_Label product = label;
  if (XCAFDoc_ShapeTool::IsReference(label)) XCAFDoc_ShapeTool::GetReferredShape(label, product);
  TCollection_AsciiString entry;
  TDF_Tool::Entry(product, entry);
  const std::string key = entry.ToCString();
  if (const auto known = counted.find(key); known != counted.end()) return known->second;
  counted[key] = 0;  // a product that holds itself adds nothing more
  double count = 0;
  if (XCAFDoc_ShapeTool::IsAssembly(product)) {
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(product, components);
    for (int i = 1; i <= components.Length(); ++i) count += PlacedSolids(components.Value(i), counted);
  } else {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(product);
    for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) ++count;
    if (count == 0 && TopExp_Explorer(shape, TopAbs_FACE).More()) count = 1;
  }
  counted[key] = count;
  return count;
}

// A whole file is there when its format's closing record is: STEP ends with END-ISO-10303-21, IGES with its
// terminate section (a record marked T in column 73). A file cut short lacks it, even where the translator would read
// what remains without a complaint.
bool EndsComplete(const std::string& path, CadFormat format) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  const std::streamoff tail_size = std::min<std::streamoff>(size, 400);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  in.seekg(size - tail_size);
  in.read(tail.data(), tail_size);
  if (!in) return false;
  if (format == CadFormat::kStep) return tail.find("END-ISO-10303-21") != std::string::npos;
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ' || tail.back() == 0x1a)) {
    tail.pop_back();
  }
  const std::size_t line_start = tail.find_last_of("\r\n");
  const std::string last = line_start == std::string::npos ? tail : tail.substr(line_start + 1);
  return last.size() >= 73 && last[72] == 'T';
}

// A file of the format begins with its opening record: STEP with ISO-10303-21, IGES with a start or global section
// record (S or G in column 73 of its first line).
bool BeginsLikeFormat(const std::string& path, CadFormat format) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  if (format == CadFormat::kStep) {
    const std::size_t start = first.find_first_not_of(" \t\r");
    return start != std::string::npos && first.compare(start, 12, "ISO-10303-21") == 0;
  }
  return first.size() >= 73 && (first[72] == 'S' || first[72] == 'G');
}

// The coarsest length uncertainty that the file's geometric representation contexts declare, in mm (converted
// from the contexts' own length unit); none when no context declares one.
std::optional<double> DeclaredUncertainty(const Handle(StepData_StepModel) & model) {
  std::optional<double> declared;
  if (model.IsNull()) return declared;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const auto context =
        Handle(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx)::DownCast(model->Value(i));
    if (context.IsNull()) continue;
    STEPConstruct_UnitContext units;
    units.ComputeFactors(context->GlobalUnitAssignedContext());
    units.ComputeTolerance(context->GlobalUncertaintyAssignedContext());
    if (!units.HasUncertainty() || !(units.Uncertainty() > 0) || !std::isfinite(units.Uncertainty())) continue;
    declared = std::max(declared.value_or(0.0), units.Uncertainty());
  }
  return declared;
}

// The resolution that the IGES file's global section declares, in mm (converted from the file's unit); none when
// it declares none.
std::optional<double> DeclaredResolution(const Handle(IGESData_IGESModel) & model) {
  if (model.IsNull()) return std::nullopt;
  const IGESData_GlobalSection& global = model->GlobalSection();
  const double resolution = global.Resolution() * global.UnitValue();
  if (!(resolution > 0) || !std::isfinite(resolution)) return std::nullopt;
  return resolution;
}

// The products of a file and the accuracy it declares, in mm.
struct FileProducts {
  std::vector<ProductShape> products;
  std::optional<double> declared_accuracy;
};

// What the reader said about the file: its first few failures and warnings, each with the entity number it is
// about, while loading and while translating; "" when it said nothing.
std::string ReaderSaid(const Handle(XSControl_WorkSession) & session) {
  std::string said;
  int told = 0;
  const auto add = [&](const Interface_CheckIterator& checks) {
    const Handle(Interface_InterfaceModel) model = session->Model();
    for (checks.Start(); checks.More() && told < 3; checks.Next()) {
      const Handle(Interface_Check)& check = checks.Value();
      std::string entity;
      if (checks.Number() > 0 && !model.IsNull() && checks.Number() <= model->NbEntities()) {
        entity = std::string(model->StringLabel(model->Value(checks.Number()))->ToCString()) + ": ";
      }
      for (int k = 1; k <= check->NbFails() && told < 3; ++k, ++told) {
        said += (said.empty() ? "" : "; ") + entity + check->CFail(k);
      }
      for (int k = 1; k <= check->NbWarnings() && told < 3; ++k, ++told) {
        said += (said.empty() ? "" : "; ") + entity + check->CWarning(k);
      }
    }
  };
  add(session->ModelCheckList());
  const Handle(XSControl_TransferReader) transfer = session->TransferReader();
  if (!transfer.IsNull() && !transfer->TransientProcess().IsNull()) {
    add(transfer->TransientProcess()->CheckList(Standard_False));
  }
  return said;
}

std::string Said(const Handle(XSControl_WorkSession) & session) {
  const std::string said = ReaderSaid(session);
  if (said.empty() || said == "DATA NOT AVAILABLE FOR CHECK") return "";
  return " (the reader said: " + said + ")";
}

// The first number of a point, direction, vector, circle, ellipse or elementary surface of the STEP file that is not
// finite, as a text naming its entity; nothing when all are. The reader's shape healing runs away on such numbers, so
// they are refused before the transfer.
std::optional<std::string> NonFiniteNumber(const Handle(Standard_Transient) & entity) {
  std::vector<double> numbers;
  if (const auto point = Handle(StepGeom_CartesianPoint)::DownCast(entity)) {
    for (int i = 1; i <= point->NbCoordinates(); ++i) numbers.push_back(point->CoordinatesValue(i));
  } else if (const auto direction = Handle(StepGeom_Direction)::DownCast(entity)) {
    const Handle(TColStd_HArray1OfReal) ratios = direction->DirectionRatios();
    if (!ratios.IsNull()) numbers.assign(ratios->begin(), ratios->end());
  } else if (const auto vector = Handle(StepGeom_Vector)::DownCast(entity)) {
    numbers = {vector->Magnitude()};
  } else if (const auto circle = Handle(StepGeom_Circle)::DownCast(entity)) {
    numbers = {circle->Radius()};
  } else if (const auto ellipse = Handle(StepGeom_Ellipse)::DownCast(entity)) {
    numbers = {ellipse->SemiAxis1(), ellipse->SemiAxis2()};
  } else if (const auto cylinder = Handle(StepGeom_CylindricalSurface)::DownCast(entity)) {
    numbers = {cylinder->Radius()};
  } else if (const auto cone = Handle(StepGeom_ConicalSurface)::DownCast(entity)) {
    numbers = {cone->Radius(), cone->SemiAngle()};
  } else if (const auto sphere = Handle(StepGeom_SphericalSurface)::DownCast(entity)) {
    numbers = {sphere->Radius()};
  } else if (const auto torus = Handle(StepGeom_ToroidalSurface)::DownCast(entity)) {
    numbers = {torus->MajorRadius(), torus->MinorRadius()};
  }
  for (const double number : numbers) {
    if (!std::isfinite(number)) return "a number " + geometry::FormatNumber(number) + " is not finite";
  }
  return std::nullopt;
}

void RequireFiniteNumbers(const Handle(Interface_InterfaceModel) & model, const std::string& what) {
  if (model.IsNull()) return;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    if (const auto problem = NonFiniteNumber(model->Value(i))) {
      throw KernelError(what + ": " + model->StringLabel(model->Value(i))->ToCString() + " " +
                        model->TypeName(model->Value(i)) + ": " + *problem);
    }
  }
}

// How many faces the file declares: its face entities (STEP: faces on surfaces, advanced faces among them; IGES:
// faces, trimmed and bounded surfaces).
int DeclaredFaces(const Handle(Interface_InterfaceModel) & model) {
  int count = 0;
  if (model.IsNull()) return count;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient)& entity = model->Value(i);
    if (entity->IsKind(STANDARD_TYPE(StepShape_FaceSurface)) || entity->IsKind(STANDARD_TYPE(IGESSolid_Face)) ||
        entity->IsKind(STANDARD_TYPE(IGESGeom_TrimmedSurface)) ||
        entity->IsKind(STANDARD_TYPE(IGESGeom_BoundedSurface))) {
      ++count;
    }
  }
  return count;
}

// How many distinct faces the reader made: a face shared by several instances of a product counts once.
int MadeFaces(const std::vector<ProductShape>& products) {
  TopTools_IndexedMapOfShape faces;
  for (const ProductShape& product : products) {
    for (TopExp_Explorer explorer(product.shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      faces.Add(explorer.Current().Located(TopLoc_Location()));
    }
  }
  return faces.Extent();
}

// Names a face, edge or vertex of a product for a message: its position among the product's own, the product, and
// the file's entity it came from where the reader tells it.
internal::ShapeNamer NamerOf(const ProductShape& product, const Handle(XSControl_TransferReader) & transfer) {
  return [&product, transfer](const TopoDS_Shape& part) {
    const char* kind = part.ShapeType() == TopAbs_FACE ? "face" : part.ShapeType() == TopAbs_EDGE ? "edge" : "vertex";
    TopTools_IndexedMapOfShape parts;
    TopExp::MapShapes(product.shape, part.ShapeType(), parts);
    std::string text = std::string(kind) + " " + std::to_string(parts.FindIndex(part));
    text += product.name.empty() ? " of an unnamed product" : " of the product \"" + product.name + "\"";
    if (!transfer.IsNull()) {
      const Handle(Standard_Transient) entity = transfer->EntityFromShapeResult(part, -1);
      const Handle(Interface_InterfaceModel) model = transfer->Model();
      if (!entity.IsNull() && !model.IsNull() && model->Number(entity) > 0) {
        text += std::string(" (") + model->StringLabel(entity)->ToCString() + " " + model->TypeName(entity) + ")";
      }
    }
    return text;
  };
}

// Checks what the reader returned before anything uses it: every face the file declares came out, and every
// product's geometry is finite and within the faithful range.
void CheckWhatCameOut(const std::vector<ProductShape>& products, const Handle(XSControl_WorkSession) & session,
                      const std::string& what) {
  const int declared = DeclaredFaces(session->Model());
  const int made = MadeFaces(products);
  if (made < declared) {
    throw KernelError(what + " declares " + std::to_string(declared) + " faces and the reader made only " +
                      std::to_string(made) + ": " + std::to_string(declared - made) + " face(s) could not be read" +
                      Said(session));
  }
  for (const ProductShape& product : products) {
    if (const auto problem = internal::UnusableGeometry(product.shape, NamerOf(product, session->TransferReader()))) {
      throw KernelError(what + ": " + *problem + Said(session));
    }
  }
}

void RequireFewSolids(const TDF_LabelSequence& free_labels, const std::string& what) {
  const CadReadLimits limits = CurrentCadReadLimits();
  std::unordered_map<std::string, double> counted;
  double placed = 0;
  for (int i = 1; i <= free_labels.Length(); ++i) placed += PlacedSolids(free_labels.Value(i), counted);
  if (placed <= limits.max_solids) return;
  throw KernelError(what + " places " + geometry::FormatNumber(placed) +
                    " solids through its product structure, more than the limit of " +
                    geometry::FormatNumber(limits.max_solids) +
                    (limits.solids_option.empty() ? "" : " (" + limits.solids_option + " raises it)"));
}

FileProducts ReadProducts(const std::string& path, CadFormat format) {
  const std::string what = std::string("the ") + FormatName(format) + " file '" + path + "'";
  std::ifstream probe(path, std::ios::binary);
  if (!probe) throw KernelError("cannot open " + what);
  if (probe.peek() == std::ifstream::traits_type::eof()) throw KernelError(what + " is empty");
  probe.close();
  if (!BeginsLikeFormat(path, format)) {
    throw KernelError("'" + path + "' is not " + (format == CadFormat::kStep ? "a STEP" : "an IGES") +
                      " file: it lacks the format's opening record");
  }
  if (!EndsComplete(path, format)) {
    throw KernelError(what + " is cut short: it lacks its closing " +
                      (format == CadFormat::kStep ? "END-ISO-10303-21" : "terminate section"));
  }
  internal::QuietTranslators();
  ProductDocument document;
  FileProducts read;
  bool transferred = false;
  Handle(XSControl_WorkSession) session;
  if (format == CadFormat::kStep) {
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    session = reader.ChangeReader().WS();
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot read " + what + Said(session));
    read.declared_accuracy = DeclaredUncertainty(reader.ChangeReader().StepModel());
    RequireFiniteNumbers(session->Model(), what);
    transferred = reader.Transfer(document.document());
  } else {
    IGESCAFControl_Reader reader;
    reader.SetNameMode(true);
    session = reader.WS();
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw KernelError("cannot read " + what + Said(session));
    read.declared_accuracy = DeclaredResolution(reader.IGESModel());
    transferred = reader.Transfer(document.document());
  }
  if (!transferred) throw KernelError("cannot translate the contents of " + what + Said(session));
  TDF_LabelSequence free_labels;
  document.Shapes()->GetFreeShapes(free_labels);
  RequireFewSolids(free_labels, what);
  for (int i = 1; i <= free_labels.Length(); ++i) {
    CollectProducts(free_labels.Value(i), TopLoc_Location(), read.products);
  }
  CheckWhatCameOut(read.products, session, what);
  return read;
}

// The region a box covers, as "within A to B"; a void box (a shape with no geometry to bound) has no corners.
std::string WithinText(const Bnd_Box& box) {
  if (box.IsVoid()) return "with no extent";
  return "within " + Format(box.CornerMin()) + " to " + Format(box.CornerMax());
}

std::string BoxText(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, /*useTriangulation=*/Standard_False, /*useShapeTolerance=*/Standard_False);
  return WithinText(box);
}

int FaceCount(const TopoDS_Shape& shape) {
  int count = 0;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) ++count;
  return count;
}

// What sewing the loose faces gives: the solids of the shells that close, oriented outward, a text for each shell
// (or face on its own) that does not close, and, when none closes, why the faces make no solid (`unsewn`).
struct SewnFaces {
  std::vector<TopoDS_Solid> solids;
  std::vector<std::string> open_shells;
  std::string unsewn;
};

SewnFaces SewLooseFaces(const std::vector<TopoDS_Face>& faces, double tolerance) {
  BRepBuilderAPI_Sewing sewing(tolerance);
  for (const TopoDS_Face& face : faces) sewing.Add(face);
  sewing.Perform();
  SewnFaces sewn;
  const TopoDS_Shape result = sewing.SewedShape();
  std::vector<TopoDS_Shape> open;
  for (TopExp_Explorer explorer(result, TopAbs_SHELL); explorer.More(); explorer.Next()) {
    const TopoDS_Shell& shell = TopoDS::Shell(explorer.Current());
    if (BRep_Tool::IsClosed(shell)) {
      ShapeFix_Solid fix;
      sewn.solids.push_back(fix.SolidFromShell(shell));
    } else {
      open.push_back(shell);
    }
  }
  for (TopExp_Explorer explorer(result, TopAbs_FACE, TopAbs_SHELL); explorer.More(); explorer.Next()) {
    open.push_back(explorer.Current());
  }
  const std::string within = " (sewing tolerance " + geometry::FormatNumber(tolerance) + " mm)";
  for (const TopoDS_Shape& shell : open) {
    sewn.open_shells.push_back("an open shell of " + std::to_string(FaceCount(shell)) + " face(s) " + BoxText(shell) +
                               " does not close" + within);
  }
  if (sewn.solids.empty()) {
    const int free_edges = sewing.NbFreeEdges();
    if (free_edges == 0) {
      sewn.unsewn = std::to_string(faces.size()) + " loose face(s) make no closed shell";
      return sewn;
    }
    Bnd_Box box;
    for (int i = 1; i <= free_edges; ++i) {
      BRepBndLib::AddOptimal(sewing.FreeEdge(i), box, /*useTriangulation=*/Standard_False,
                             /*useShapeTolerance=*/Standard_False);
    }
    sewn.unsewn = std::to_string(faces.size()) +
                  " loose face(s) do not sew into a closed solid: " + std::to_string(free_edges) +
                  " free edge(s) are left, " + WithinText(box) + within;
    return sewn;
  }
  return sewn;
}

// The faces that belong to no solid, each with the name of the product that holds it.
struct LooseFaces {
  std::vector<TopoDS_Face> faces;
  std::vector<std::string> products;
};

void CollectSolids(const ProductShape& product, std::vector<NamedSolid>& solids) {
  for (TopExp_Explorer explorer(product.shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    solids.push_back(NamedSolid{product.name, internal::SolidFromShape(explorer.Current())});
  }
}

void CollectLooseFaces(const ProductShape& product, LooseFaces& loose) {
  for (TopExp_Explorer explorer(product.shape, TopAbs_FACE, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    loose.faces.push_back(TopoDS::Face(explorer.Current()));
    loose.products.push_back(product.name);
  }
}

// The larger of the tolerances of an edge's end vertices, or zero.
double EndVertexTolerance(const TopoDS_Edge& edge) {
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(edge, first, last);
  double tolerance = 0;
  for (const TopoDS_Vertex& vertex : {first, last}) {
    if (!vertex.IsNull()) tolerance = std::max(tolerance, BRep_Tool::Tolerance(vertex));
  }
  return tolerance;
}

// Adds the product's edges that bound no face and are not degenerate, each once over all products (`seen_edges`).
// Returns the largest tolerance of their end vertices, or zero.
double CollectFreeCurves(const ProductShape& product, TopTools_IndexedMapOfShape& seen_edges, CadContents& contents) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edges;
  TopExp::MapShapesAndAncestors(product.shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edges);
  double vertex_tolerance = 0;
  for (TopExp_Explorer explorer(product.shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    if (!faces_of_edges.FindFromKey(edge).IsEmpty() || BRep_Tool::Degenerated(edge)) continue;
    if (seen_edges.Contains(edge)) continue;
    seen_edges.Add(edge);
    contents.free_curves.push_back(internal::CurveFromEdge(edge));
    contents.free_curve_products.push_back(product.name);
    vertex_tolerance = std::max(vertex_tolerance, EndVertexTolerance(edge));
  }
  return vertex_tolerance;
}

// The sewing tolerance of loose faces: the largest tolerance of their edges, never less than the accuracy used.
double SewingToleranceOf(const std::vector<TopoDS_Face>& faces, double accuracy) {
  double tolerance = accuracy;
  for (const TopoDS_Face& face : faces) {
    for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(explorer.Current())));
    }
  }
  return tolerance;
}

// Sews the loose faces and adds the closed solids they make, named after their product when all the faces came from
// one. The shells that do not close are left out and listed; when none closes and the file has no solid of its own,
// why the faces make no solid is recorded instead.
void AddSewnSolids(const LooseFaces& loose, CadContents& contents) {
  SewnFaces sewn = SewLooseFaces(loose.faces, SewingToleranceOf(loose.faces, contents.accuracy.used));
  const bool one_product = std::all_of(loose.products.begin(), loose.products.end(),
                                       [&](const std::string& name) { return name == loose.products[0]; });
  for (const TopoDS_Solid& solid : sewn.solids) {
    contents.solids.push_back(NamedSolid{one_product ? loose.products[0] : "", internal::SolidFromShape(solid)});
  }
  if (contents.solids.empty()) {
    contents.unsewn_faces = sewn.unsewn;
    return;
  }
  for (std::string& shell : sewn.open_shells) contents.left_out_shells.push_back(std::move(shell));
}

CadContents ContentsOf(const FileProducts& read) {
  CadContents contents;
  contents.accuracy = AccuracyOf(read.declared_accuracy);
  LooseFaces loose;
  TopTools_IndexedMapOfShape seen_edges;
  double vertex_tolerance = 0;
  for (const ProductShape& product : read.products) {
    CollectSolids(product, contents.solids);
    CollectLooseFaces(product, loose);
    vertex_tolerance = std::max(vertex_tolerance, CollectFreeCurves(product, seen_edges, contents));
  }
  contents.tolerance = std::max(contents.accuracy.used, vertex_tolerance);
  if (!loose.faces.empty()) AddSewnSolids(loose, contents);
  return contents;
}

// Every solid closes and passes OCCT's shape check; a solid placed several times is checked once, as its placement
// changes nothing the check looks at.
void CheckSolids(const CadContents& contents, const std::string& what) {
  TopTools_IndexedMapOfShape checked;
  for (std::size_t i = 0; i < contents.solids.size(); ++i) {
    const TopoDS_Shape& shape = internal::ShapeOf(contents.solids[i].solid);
    const TopoDS_Shape unplaced = shape.Located(TopLoc_Location());
    if (checked.Contains(unplaced)) continue;
    checked.Add(unplaced);
    const ProductShape product{contents.solids[i].name, shape};
    const Handle(XSControl_TransferReader) none;
    if (const auto problem = internal::InvalidSolid(shape, NamerOf(product, none))) {
      throw KernelError(what + ": solid " + std::to_string(i) +
                        (product.name.empty() ? "" : " (\"" + product.name + "\")") + ": " + *problem);
    }
  }
}

CadContents ReadContents(const std::string& path, CadFormat format) {
  const std::string what = std::string("the ") + FormatName(format) + " file '" + path + "'";
  return internal::ReadInChild(
      [&] {
        try {
          return Guarded(("reading " + what).c_str(), [&] {
            CadContents contents = ContentsOf(ReadProducts(path, format));
            if (contents.solids.empty() && contents.unsewn_faces.empty() && contents.free_curves.empty()) {
              throw KernelError(what + " holds no solid, no face and no free curve");
            }
            CheckSolids(contents, what);
            return contents;
          });
        } catch (const KernelError& error) {
          // A failure of a step that knows nothing of the file (indexing a solid's faces) is told as the file's.
          if (std::string(error.what()).find("'" + path + "'") != std::string::npos) throw;
          throw KernelError("reading " + what + ": " + error.what());
        }
      },
      what, CurrentCadReadLimits());
}

CadReadLimits& ReadLimits() {
  static CadReadLimits limits;
  return limits;
}

// The shape's faces, without those at the omitted positions (in the order of the shape's faces), as a compound.
TopoDS_Shape FacesWithout(const TopoDS_Shape& shape, const std::vector<std::size_t>& omitted) {
  TopoDS_Compound faces;
  BRep_Builder builder;
  builder.MakeCompound(faces);
  std::size_t position = 0;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next(), ++position) {
    if (std::find(omitted.begin(), omitted.end(), position) == omitted.end()) builder.Add(faces, explorer.Current());
  }
  return faces;
}

// Adds each solid as a product of its name, or its faces alone when the writing asks for loose faces.
void AddSolids(const CadFileWriting& contents, const Handle(XCAFDoc_ShapeTool) & shapes) {
  for (const NamedSolid& solid : contents.solids) {
    TopoDS_Shape shape = internal::ShapeOf(solid.solid);
    if (contents.faces_only) shape = FacesWithout(shape, contents.omitted_faces);
    const TDF_Label label = shapes->AddShape(shape, /*makeAssembly=*/Standard_False);
    if (!solid.name.empty()) TDataStd_Name::Set(label, TCollection_ExtendedString(solid.name.c_str(), true));
  }
}

// Adds the curves as one compound of free edges.
void AddCurves(const std::vector<CurveShape>& curves, const Handle(XCAFDoc_ShapeTool) & shapes) {
  TopoDS_Compound edges;
  BRep_Builder builder;
  builder.MakeCompound(edges);
  for (const CurveShape& curve : curves) builder.Add(edges, internal::EdgeOf(curve));
  shapes->AddShape(edges, /*makeAssembly=*/Standard_False);
}

// Sets the translators' precision to a declared accuracy for as long as it lives, and back after.
class DeclaredPrecision {
 public:
  explicit DeclaredPrecision(std::optional<double> accuracy) : set_(accuracy.has_value()) {
    if (!set_) return;
    mode_ = Interface_Static::IVal("write.precision.mode");
    value_ = Interface_Static::RVal("write.precision.val");
    Interface_Static::SetIVal("write.precision.mode", 2);
    Interface_Static::SetRVal("write.precision.val", *accuracy);
  }
  ~DeclaredPrecision() {
    if (!set_) return;
    Interface_Static::SetIVal("write.precision.mode", mode_);
    Interface_Static::SetRVal("write.precision.val", value_);
  }
  DeclaredPrecision(const DeclaredPrecision&) = delete;
  DeclaredPrecision& operator=(const DeclaredPrecision&) = delete;

 private:
  bool set_;
  int mode_ = 0;
  double value_ = 0;
};

void WriteDocument(ProductDocument& document, const std::string& path, CadFormat format,
                   std::optional<double> accuracy) {
  const std::string failure = std::string("cannot write the ") + FormatName(format) + " file '" + path + "'";
  if (format == CadFormat::kStep) {
    STEPCAFControl_Writer writer;
    const DeclaredPrecision precision(accuracy);
    writer.SetNameMode(true);
    if (!writer.Transfer(document.document(), STEPControl_AsIs)) throw KernelError(failure);
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw KernelError(failure);
  } else {
    IGESCAFControl_Writer writer;
    const DeclaredPrecision precision(accuracy);
    writer.SetNameMode(true);
    if (!writer.Transfer(document.document())) throw KernelError(failure);
    if (!writer.Write(path.c_str())) throw KernelError(failure);
  }
}

}  // namespace

CadAccuracy AccuracyOf(std::optional<double> declared) {
  CadAccuracy accuracy;
  accuracy.declared = declared;
  if (declared && *declared > 0 && std::isfinite(*declared)) {
    accuracy.used = std::clamp(*declared, kFinestAccuracy, kCoarsestAccuracy);
  }
  return accuracy;
}

bool IsCadFilePath(const std::string& path) { return FormatOf(path).has_value(); }

void SetCadReadLimits(const CadReadLimits& limits) { ReadLimits() = limits; }
CadReadLimits CurrentCadReadLimits() { return ReadLimits(); }

CadContents ReadCadFile(const std::string& path) {
  const std::optional<CadFormat> format = FormatOf(path);
  if (!format) throw KernelError("'" + path + "' has no CAD file extension (.step, .stp, .iges or .igs)");
  return ReadContents(path, *format);
}

SolidShape SolidShape::ReadStep(const std::string& path) {
  const CadContents contents = ReadContents(path, CadFormat::kStep);
  if (!contents.unsewn_faces.empty()) throw KernelError("the STEP file '" + path + "': " + contents.unsewn_faces);
  if (contents.solids.empty()) throw KernelError("the STEP file '" + path + "' holds no solid");
  std::vector<SolidShape> solids;
  for (const NamedSolid& solid : contents.solids) solids.push_back(solid.solid);
  return Combined(solids);
}

void WriteCadFile(const std::string& path, const CadFileWriting& contents) {
  const std::optional<CadFormat> format = FormatOf(path);
  if (!format) throw KernelError("'" + path + "' has no CAD file extension (.step, .stp, .iges or .igs)");
  Guarded("writing a CAD file", [&] {
    internal::QuietTranslators();
    ProductDocument document;
    const Handle(XCAFDoc_ShapeTool) shapes = document.Shapes();
    AddSolids(contents, shapes);
    if (!contents.curves.empty()) AddCurves(contents.curves, shapes);
    WriteDocument(document, path, *format, contents.accuracy);
  });
}

}  // namespace kernel
