// Forward declarations of every host class, so that the area headers can refer to one another freely.
#pragma once

namespace TovanOpen {

// These names are enough to declare pointers and references. Calling a member, deriving from a
// class or converting to one of its bases needs the area header that defines it.
class TovanObject;
class TaggedObject;
class NamedObject;
class SmartObject;
class DisplayableObject;
class TovanString;
class TovanException;

class Session;
class ListingWindow;
class UI;
class TovanMessageBox;
class Update;

class PartCollection;
class BasePart;
class Part;
class DirectionCollection;
class ScalarCollection;
class PointCollection;
class PlaneCollection;
class XformCollection;
class CoordinateSystemCollection;
class SketchCollection;
class ScRuleFactory;

class IBaseCurve;
class ISurface;
class Body;
class Curve;
class Point;
class Direction;
// Its nested DimensionalityType cannot be named from this declaration, so a signature that takes
// one needs the full class.
class Scalar;
class Plane;
class Xform;
class CoordinateSystem;
class CartesianCoordinateSystem;
class DatumPlane;
class SelectObjectList;

class Builder;

class Sketch;
class SimpleSketchInPlaceBuilder;
class SketchFindMovableObjectsBuilder;
class SketchProjectBuilder;
class Section;
class SelectionIntentRule;
class SelectionIntentRuleOptions;
class CurveFeatureRule;

namespace Features {
class Feature;
class FeatureBuilder;
class FeatureCollection;
class DatumPlaneBuilder;
class DatumPlaneFeature;
class SectionCurveBuilder;
class SectionCurve;
class SketchFeature;
class CustomFeature;
class CustomFeatureClass;
class CustomFeatureClassManager;
class CustomFeatureData;
class CustomAttribute;
class CustomTagAttribute;
class CustomIntegerAttribute;
class CustomFeatureEvent;
class CustomFeaturePreUpdateEvent;
class CustomFeaturePostUpdateEvent;
class ConstructionFeatureData;
class OutputFeatureData;
}  // namespace Features

namespace GeometricUtilities {
// SectionCurveBuilder has a method of this same name, so inside that class the type must be
// written with its namespace.
class CurveFitData;
}  // namespace GeometricUtilities

namespace Preferences {
class SessionPreferences;
class SessionSketch;
class SketchPreferences;
}  // namespace Preferences

}  // namespace TovanOpen
