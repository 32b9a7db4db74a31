#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <memory>
#include <optional>
#include <string>

#include "extraction_internal.h"

namespace extraction::internal {
namespace {

// The march steps at most one section radius at a time, and less where the path turns by more than kMaxTurn
// (radians) in a step; a step shorter than kMinStepFraction of the radius means the march cannot follow the walls.
constexpr double kMaxTurn = 0.25;
constexpr double kMinStepFraction = 1.0 / 64;
// A section whose area differs from the one before by more than this factor is a jump, as where branches meet.
constexpr double kMaxAreaRatio = 1.5;
// While marching, a plane is settled when its normal is within this angle (radians) of the tangent of the circle
// through the last centroids; the path is then settled as a whole (see Refine).
constexpr double kMarchSettledAngle = 1e-4;
constexpr int kMaxSettleRounds = 8;
// The path is settled when no centroid moves by more than this fraction of the radius in a round.
constexpr double kSettledMove = 1e-7;
constexpr int kMaxRefineRounds = 6;
// A centroid halfway between stations that strays from the fitted curve by more than this fraction of the radius
// becomes a station; so for a few rounds.
constexpr double kInsertDeviation = 1e-3;
constexpr int kMaxInsertRounds = 4;
// Faces farther from the cut's point than this many times the last section's reach are left out of the cut.
constexpr double kCullReach = 2.5;
// A cut's loop is looked for first within this many times the last section's reach.
constexpr double kExpectedReach = 1.3;
// A cut is clear of an end cap when the cap's boundary lies this fraction of the radius beyond it; the march stops
// clear of a cap by this fraction of the radius and reaches the cap by extrapolation.
constexpr double kCapMargin = 0.02;
constexpr double kCapApproach = 1.0 / 16;
// Where the cuts find no loop within this fraction of the radius of a cap ahead, the march has arrived there.
constexpr double kStalledCapApproach = 4 * kCapApproach;
// An end counts as ahead of the march when the march crosses its plane at most this fraction of the radius behind
// (a station almost on it) and within the end's radius of it, widened by this fraction of the march's reach.
constexpr double kBehindEnd = 1e-3;
constexpr double kNearEnd = 0.25;
// The march from a cap starts this deep inside (fractions of the cap's radius), deeper for an oblique cap.
constexpr double kSeedDepth = 1.0 / 8;
constexpr double kMaxSeedDepth = 8.0;
constexpr double kSeedSpan = 1.0 / 16;
constexpr int kMaxSteps = 20000;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
Point3d ToPoint(const gp_Pnt& p) { return Point3d{p.X(), p.Y(), p.Z()}; }

double Angle(const gp_Vec& a, const gp_Vec& b) { return std::atan2(a.Crossed(b).Magnitude(), a.Dot(b)); }

// The loop around a point of a cut: the outermost closed loop of the section that encloses it.
struct Loop {
  gp_Pnt centroid;  // of the region the loop bounds
  double area;
  double reach;  // the largest distance of the loop from its centroid
};

// Cuts a solid by planes through points inside its tube. The loop of the cut around the point is found along rays
// in the plane from the point: on each ray, the first place where it leaves the solid's material is on that loop
// (the loop is star-shaped about the point, as a tube's cross-section is). Area and centroid follow from the
// distances along evenly turned rays by the trapezoidal rule, which converges fast for smooth closed loops.
//
// Consecutive cuts of a march are close to each other, so each ray first follows its hit of the cut before onto
// the same face by Newton's method; where that fails (the ray has moved across a face's seam or boundary, or this is
// the first cut), it follows the hits of the rays beside it, and looks among all faces only where those fail too.
class Cutter {
 private:
  static constexpr int kRays = 32;

  struct FaceEntry {
    TopoDS_Face face;
    Bnd_Box box;
    // Made when a ray first comes near the face.
    std::unique_ptr<IntCurvesFace_Intersector> intersector;
    std::unique_ptr<BRepAdaptor_Surface> surface;
    std::unique_ptr<BRepTopAdaptor_FClass2d> classifier;
  };

  // Where a ray of the cut before left the material: the face, its parameters there, and the distance.
  struct Hit {
    FaceEntry* face = nullptr;
    double u = 0.0;
    double v = 0.0;
    double distance = 0.0;
  };

  struct LastCut {
    gp_Pnt point;
    gp_Dir normal;
    double reach;
  };

 public:
  // The rays' hits of one cut, kept to start a later cut at about the same place from: the rays then need fewer
  // Newton steps than from the cut just before, which may lie a step of the march away.
  class Rays {
    friend class Cutter;
    std::vector<Hit> hits_ = std::vector<Hit>(kRays);
    gp_Vec x_direction_{0, 0, 0};
    std::optional<LastCut> last_cut_;
  };

  explicit Cutter(const TopoDS_Shape& solid) {
    for (TopExp_Explorer explorer(solid, TopAbs_FACE); explorer.More(); explorer.Next()) {
      auto entry = std::make_unique<FaceEntry>();
      entry->face = TopoDS::Face(explorer.Current());
      BRepBndLib::Add(entry->face, entry->box, Standard_False);
      entry->box.Enlarge(kRayTolerance);
      faces_.push_back(std::move(entry));
    }
  }

  // The loop around `point` in the plane through it normal to `normal`, looked for within `reach` of the point, and
  // first within `expected` of it: rays are cheaper the shorter they are. The rays start from the hits kept in
  // `kept` when it holds a cut, else from the cut just before; `kept` is then given this cut's.
  std::optional<Loop> Cut(const gp_Pnt& point, const gp_Dir& normal, double expected, double reach,
                          Rays* kept = nullptr) const {
    if (kept != nullptr && kept->last_cut_) rays_ = *kept;
    std::optional<Loop> loop = CutFromRays(point, normal, expected, reach);
    if (kept != nullptr) *kept = rays_;
    return loop;
  }

  // The hits of the cut just before.
  const Rays& LastRays() const { return rays_; }

 private:
  std::optional<Loop> CutFromRays(const gp_Pnt& point, const gp_Dir& normal, double expected, double reach) const {
    std::vector<Hit>& hits = rays_.hits_;
    gp_Vec& x_direction = rays_.x_direction_;
    std::optional<LastCut>& last_cut = rays_.last_cut_;
    // The rays turn from the x direction of the cut before, laid into this plane, so that ray k of one cut is near
    // ray k of the next.
    gp_Vec x = x_direction - gp_Vec(normal) * x_direction.Dot(gp_Vec(normal));
    if (x.Magnitude() < 0.5) x = gp_Vec(gp_Ax2(point, normal).XDirection());
    x.Normalize();
    x_direction = x;
    const gp_Vec y = gp_Vec(normal).Crossed(x);
    // A ray that finds no exit, or (in a cut next to the one before) an exit on another face far from its exit
    // there, runs into a hole through the walls or out through it: it is lost, and its distance is taken between its
    // neighbours'. (Where the walls only narrow or widen fast, the exits move far on the same faces.)
    const bool comparable = last_cut && point.Distance(last_cut->point) <= last_cut->reach &&
                            gp_Vec(normal).Angle(gp_Vec(last_cut->normal)) < kComparableTurn;
    std::vector<double> exits(kRays, -1.0);
    int lost = 0;
    // How the ray before this one moved on its face from the cut before: the rays of a cut move alike, so this ray
    // is first looked for where its own hit before, moved the same way, lies.
    Hit moved;  // on no face: none
    for (int k = 0; k < kRays; ++k) {
      const double angle = 2 * M_PI * k / kRays;
      const gp_Vec direction = x * std::cos(angle) + y * std::sin(angle);
      const Hit before = hits[k];
      Hit predicted;
      if (moved.face != nullptr && moved.face == before.face) {
        predicted = Hit{before.face, before.u + moved.u, before.v + moved.v, before.distance + moved.distance};
      }
      // The ray before this one is of this cut (when it found its exit), the one after still of the cut before.
      const Hit* const seeds[] = {predicted.face != nullptr ? &predicted : nullptr, &hits[k],
                                  k > 0 && exits[k - 1] >= 0 ? &hits[k - 1] : nullptr, &hits[(k + 1) % kRays]};
      std::optional<double> exit = FirstExit(point, gp_Dir(direction), expected, reach, seeds, hits[k]);
      if (exit && comparable && before.face != nullptr && hits[k].face != before.face &&
          std::abs(*exit - before.distance) > kRayJump * before.distance) {
        exit.reset();
      }
      moved = Hit{};
      if (!exit) {
        hits[k] = before;
        if (++lost > kMaxLostRays) return std::nullopt;
        continue;
      }
      if (before.face != nullptr && hits[k].face == before.face) {
        moved = Hit{before.face, hits[k].u - before.u, hits[k].v - before.v, hits[k].distance - before.distance};
      }
      exits[k] = *exit;
    }
    if (lost > 0) FillLostRays(exits);
    double area = 0.0;
    gp_Vec moment(0, 0, 0);
    double loop_reach = 0.0;
    for (int k = 0; k < kRays; ++k) {
      const double angle = 2 * M_PI * k / kRays;
      const gp_Vec direction = x * std::cos(angle) + y * std::sin(angle);
      const double exit = exits[k];
      area += exit * exit;
      moment += direction * (exit * exit * exit);
      loop_reach = std::max(loop_reach, exit);
    }
    const double step = 2 * M_PI / kRays;
    area *= step / 2;
    moment *= step / 3;
    last_cut = LastCut{point, normal, loop_reach};
    return Loop{point.Translated(moment / area), area, loop_reach};
  }

  // At most this many rays of a cut may be lost (see Cut); an exit that moves to another face and by more than this
  // fraction of its distance from one cut to the next is lost, when the cuts are at most this far apart in direction
  // (radians).
  static constexpr int kMaxLostRays = kRays / 4;
  static constexpr double kRayJump = 0.3;
  static constexpr double kComparableTurn = 0.3;

  // Each lost ray's distance (below 0) between those of the nearest rays on either side that are not lost, linear in
  // the angle.
  static void FillLostRays(std::vector<double>& exits) {
    const int n = static_cast<int>(exits.size());
    const std::vector<double> found = exits;
    for (int k = 0; k < n; ++k) {
      if (found[k] >= 0) continue;
      int back = 1;
      while (found[(k - back + n) % n] < 0) ++back;
      int on = 1;
      while (found[(k + on) % n] < 0) ++on;
      const double before = found[(k - back + n) % n];
      const double after = found[(k + on) % n];
      exits[k] = before + (after - before) * back / (back + on);
    }
  }

  static constexpr double kRayTolerance = 1e-7;
  static constexpr int kNewtonRounds = 10;
  // A Newton step from a miss of at most this (mm) is taken as the crossing (see Follow).
  static constexpr double kNewtonLastMiss = 1e-5;

  static void Prepare(FaceEntry& entry) {
    if (entry.intersector) return;
    entry.intersector = std::make_unique<IntCurvesFace_Intersector>(entry.face, kRayTolerance);
    entry.surface = std::make_unique<BRepAdaptor_Surface>(entry.face);
    entry.classifier = std::make_unique<BRepTopAdaptor_FClass2d>(entry.face, kRayTolerance);
  }

  // Whether the ray leaves the material where it crosses the face at (u, v): the face's outward normal (the
  // surface's, turned for a reversed face) points along the ray.
  static bool Leaves(const FaceEntry& entry, double u, double v, const gp_Dir& direction) {
    gp_Pnt on_surface;
    gp_Vec du;
    gp_Vec dv;
    entry.surface->D1(u, v, on_surface, du, dv);
    return LeavesAlong(entry, du, dv, direction);
  }

  // The same from the surface's derivatives there.
  static bool LeavesAlong(const FaceEntry& entry, const gp_Vec& du, const gp_Vec& dv, const gp_Dir& direction) {
    gp_Vec outward = du.Crossed(dv);
    if (entry.face.Orientation() == TopAbs_REVERSED) outward.Reverse();
    return outward.Dot(gp_Vec(direction)) > 0;
  }

  // The ray's crossing of the face near the hit of the cut before, by Newton's method on surface(u, v) = point +
  // distance * direction; nothing when it does not settle inside the face, near the distance before.
  static std::optional<Hit> Follow(const Hit& before, const gp_Pnt& point, const gp_Dir& direction, double reach) {
    const BRepAdaptor_Surface& surface = *before.face->surface;
    double u = before.u;
    double v = before.v;
    double w = before.distance;
    const gp_Vec d(direction);
    for (int round = 0; round < kNewtonRounds; ++round) {
      gp_Pnt on_surface;
      gp_Vec du;
      gp_Vec dv;
      surface.D1(u, v, on_surface, du, dv);
      const gp_Vec residual(point.Translated(d * w), on_surface);
      const double miss = residual.Magnitude();
      if (miss <= kRayTolerance) return Settled(before, u, v, w, du, dv, direction, reach);
      // Solves du * a + dv * b - d * c = -residual by Cramer's rule.
      const gp_Vec minus_d = -d;
      const double det = du.Dot(dv.Crossed(minus_d));
      if (std::abs(det) < 1e-300) return std::nullopt;
      const gp_Vec r = -residual;
      u += r.Dot(dv.Crossed(minus_d)) / det;
      v += du.Dot(r.Crossed(minus_d)) / det;
      w += du.Dot(dv.Crossed(r)) / det;
      // Newton's method converges quadratically: from a miss this small, the step lands within the surface's
      // curvature times the miss squared, far inside the tolerance, and needs no evaluation to confirm it.
      if (miss <= kNewtonLastMiss) return Settled(before, u, v, w, du, dv, direction, reach);
    }
    return std::nullopt;
  }

  // The hit where the ray crosses the face at (u, v), `w` along it, with the surface's derivatives there: nothing
  // when it lies outside the face or the reach, strays from the distance before, or enters the material.
  static std::optional<Hit> Settled(const Hit& before, double u, double v, double w, const gp_Vec& du, const gp_Vec& dv,
                                    const gp_Dir& direction, double reach) {
    if (w < 0 || w > reach || std::abs(w - before.distance) > 0.3 * before.distance) return std::nullopt;
    const TopAbs_State state = before.face->classifier->Perform(gp_Pnt2d(u, v));
    if (state != TopAbs_IN && state != TopAbs_ON) return std::nullopt;
    if (!LeavesAlong(*before.face, du, dv, direction)) return std::nullopt;
    return Hit{before.face, u, v, w};
  }

  // The ray's first exit, followed from the first of the seeds (hits near it) that leads to one, else searched.
  std::optional<double> FirstExit(const gp_Pnt& point, const gp_Dir& direction, double expected, double reach,
                                  const Hit* const (&seeds)[4], Hit& hit) const {
    for (const Hit* seed : seeds) {
      if (seed == nullptr || seed->face == nullptr) continue;
      if (const std::optional<Hit> followed = Follow(*seed, point, direction, reach)) {
        hit = *followed;
        return hit.distance;
      }
    }
    std::optional<Hit> found;
    if (expected < reach) found = Search(point, direction, expected);
    if (!found) found = Search(point, direction, reach);
    if (!found) return std::nullopt;
    hit = *found;
    return hit.distance;
  }

  // The nearest crossing along the ray, within `reach`, where it leaves the material, among all faces near it.
  std::optional<Hit> Search(const gp_Pnt& point, const gp_Dir& direction, double reach) const {
    Bnd_Box segment;
    segment.Add(point);
    segment.Add(point.Translated(gp_Vec(direction) * reach));
    const gp_Lin ray(point, direction);
    std::optional<Hit> nearest;
    for (const auto& entry : faces_) {
      if (entry->box.IsOut(segment)) continue;
      Prepare(*entry);
      IntCurvesFace_Intersector& intersector = *entry->intersector;
      intersector.Perform(ray, 0.0, nearest ? nearest->distance : reach);
      if (!intersector.IsDone()) continue;
      for (int i = 1; i <= intersector.NbPnt(); ++i) {
        const double w = intersector.WParameter(i);
        if (w < 0 || (nearest && w >= nearest->distance)) continue;
        const double u = intersector.UParameter(i);
        const double v = intersector.VParameter(i);
        if (Leaves(*entry, u, v, direction)) nearest = Hit{entry.get(), u, v, w};
      }
    }
    return nearest;
  }

  std::vector<std::unique_ptr<FaceEntry>> faces_;
  // Per ray, its hit in the cut before, the x direction its rays turned from, and where it was.
  mutable Rays rays_;
};

struct Station {
  gp_Pnt point;
  gp_Vec tangent;  // unit, in the direction of the march
  double radius;   // of a circle with the loop's area
  double reach;
  double area;
  bool exact = false;  // the end of an analytic piece, which stays where it is
  // The rays of its last cut, that the next cut at the station starts from (shared by copies of the station).
  std::shared_ptr<Cutter::Rays> rays = nullptr;
};

// The unit tangent at c of the circle through a, b and c, pointing on from b; along b to c when the three points are
// in a line.
gp_Vec TangentThrough(const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
  const gp_Vec u(c, a);
  const gp_Vec v(c, b);
  const gp_Vec w = u.Crossed(v);
  const double w2 = w.SquareMagnitude();
  const gp_Vec chord(b, c);
  if (w2 <= 1e-20 * u.SquareMagnitude() * v.SquareMagnitude()) return chord.Normalized();
  const gp_Vec center = (v * u.SquareMagnitude() - u * v.SquareMagnitude()).Crossed(w) / (2.0 * w2);
  gp_Vec tangent = w.Crossed(center);
  if (tangent.Dot(chord) < 0) tangent.Reverse();
  return tangent.Normalized();
}

// The tangent at the end of a chord from a point with a known tangent, on the circle that both lie on.
gp_Vec TangentAfterChord(const gp_Vec& tangent, const gp_Pnt& from, const gp_Pnt& to) {
  const gp_Vec chord = gp_Vec(from, to).Normalized();
  return chord * (2.0 * tangent.Dot(chord)) - tangent;
}

// The first s in (0, range] where side(s) changes its sign from side(0): scanned in steps, then halved down. A curve
// followed on past its end may turn back across the plane again, so only the first crossing is the one meant.
template <class Side>
std::optional<double> FirstCrossing(const Side& side, double range) {
  constexpr int kScanSteps = 64;
  const bool start = side(0.0) > 0;
  double low = 0.0;
  for (int k = 1; k <= kScanSteps; ++k) {
    double high = range * k / kScanSteps;
    if ((side(high) > 0) == start) {
      low = high;
      continue;
    }
    for (int i = 0; i < 100; ++i) {
      const double middle = (low + high) / 2;
      ((side(middle) > 0) == start ? low : high) = middle;
    }
    return (low + high) / 2;
  }
  return std::nullopt;
}

// The circle (or line) that leaves `point` along `tangent` with the curvature of the circle through the three points,
// followed to where it crosses the plane; nothing when it does not within `range`.
struct Extrapolated {
  gp_Pnt point;
  gp_Vec tangent;
};
std::optional<Extrapolated> ExtrapolateToPlane(const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& point,
                                               const gp_Vec& tangent, const gp_Pln& plane, double range) {
  const gp_Vec u(point, a);
  const gp_Vec v(point, b);
  const gp_Vec w = u.Crossed(v);
  double curvature = 0.0;
  gp_Vec toward_center(0, 0, 0);
  if (w.SquareMagnitude() > 1e-20 * u.SquareMagnitude() * v.SquareMagnitude()) {
    const gp_Vec center = (v * u.SquareMagnitude() - u * v.SquareMagnitude()).Crossed(w) / (2.0 * w.SquareMagnitude());
    curvature = 1.0 / center.Magnitude();
    toward_center = center - tangent * center.Dot(tangent);
    if (toward_center.Magnitude() > 0) toward_center.Normalize();
  }
  const auto at = [&](double s) {
    if (curvature * s < 1e-9) return point.Translated(tangent * s + toward_center * (curvature * s * s / 2));
    return point.Translated(tangent * (std::sin(curvature * s) / curvature) +
                            toward_center * ((1 - std::cos(curvature * s)) / curvature));
  };
  const gp_Vec normal(plane.Axis().Direction());
  const std::optional<double> crossing =
      FirstCrossing([&](double s) { return gp_Vec(plane.Location(), at(s)).Dot(normal); }, range);
  if (!crossing) return std::nullopt;
  const double s = *crossing;
  const gp_Vec along = tangent * std::cos(curvature * s) + toward_center * std::sin(curvature * s);
  return Extrapolated{at(s), along.Normalized()};
}

// A fit through stations: the curve, and each station's parameter on it (its chord length from the first).
struct Fitted {
  Handle(Geom_BSplineCurve) curve;
  std::vector<double> parameters;
};

// The C2 B-spline through the stations' points, leaving the first and arriving at the last along their tangents.
Fitted FitThrough(const std::vector<Station>& stations) {
  const int count = static_cast<int>(stations.size());
  Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, count);
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, count);
  Fitted fitted;
  double length = 0.0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) length += stations[i].point.Distance(stations[i - 1].point);
    points->SetValue(i + 1, stations[i].point);
    parameters->SetValue(i + 1, length);
    fitted.parameters.push_back(length);
  }
  GeomAPI_Interpolate interpolate(points, parameters, Standard_False, 1e-9);
  interpolate.Load(stations.front().tangent, stations.back().tangent, Standard_False);
  interpolate.Perform();
  if (!interpolate.IsDone()) throw KernelError("cannot fit a curve through the centroids of the march");
  fitted.curve = interpolate.Curve();
  return fitted;
}

class March {
 public:
  March(const Cutter& cutter, const std::vector<StretchEnd>& ends, std::size_t start, const std::string& solid)
      : cutter_(cutter), ends_(ends), start_(start), solid_(solid) {}

  MarchedStretch Run() {
    const StretchEnd& start = ends_[start_];
    if (start.cap) {
      Seed();
    } else {
      stations_.push_back(ExactStation(start, ToVec(start.inward).Normalized()));
    }
    double step = stations_.back().radius;
    std::optional<std::size_t> arrived;
    for (int steps = 0; !arrived; ++steps) {
      if (steps > kMaxSteps)
        Refuse("the march along its walls from " + Where(start.point) + " does not come to an end");
      arrived = Arrival(step);
      if (arrived) break;
      if (!Advance(step)) {
        arrived = CapCloseAhead();
        stalled_at_cap_ = true;
      }
    }
    to_ = *arrived;
    // Where a centroid halfway between two stations strays from the curve, it becomes a station of its own. When
    // none does, the halfway cuts are those of the final path, and give its accuracy.
    std::optional<std::vector<SpanCheck>> final_checks;
    for (int round = 0; round < kMaxInsertRounds; ++round) {
      Refine();
      std::vector<SpanCheck> checks = CheckPath();
      if (!InsertStraying(checks)) {
        final_checks = std::move(checks);
        break;
      }
    }
    return Result(final_checks);
  }

 private:
  std::string Where(const Point3d& p) const { return "the end near " + FormatPoint(p); }

  // Stops the march: where it got to is the last station, or the start before the first.
  [[noreturn]] void Refuse(const std::string& reason) const {
    const Point3d from = ends_[start_].point;
    const Point3d where = stations_.empty() ? from : ToPoint(stations_.back().point);
    throw MarchStall(RefusalMessage(solid_, reason), from, where, reason);
  }

  static Station ExactStation(const StretchEnd& end, const gp_Vec& tangent) {
    return Station{ToPnt(end.point), tangent, end.radius, end.radius, M_PI * end.radius * end.radius, true};
  }

  double Cull(const Station& station, double step) const { return kCullReach * station.reach + step; }

  std::optional<Loop> CutAt(const gp_Pnt& point, const gp_Vec& normal, const Station& near, double step,
                            Cutter::Rays* kept = nullptr) const {
    return cutter_.Cut(point, gp_Dir(normal), kExpectedReach * near.reach, Cull(near, step), kept);
  }

  // A station on a loop just cut, which keeps the rays of that cut.
  Station StationOf(const Loop& loop, const gp_Vec& tangent) const {
    return Station{loop.centroid,
                   tangent,
                   std::sqrt(loop.area / M_PI),
                   loop.reach,
                   loop.area,
                   false,
                   std::make_shared<Cutter::Rays>(cutter_.LastRays())};
  }

  // Whether a loop cut at `point` is a section of the tube like the station's: of an area that does not jump from
  // it, its centroid within the station's reach of the point. A plane turned far off the tube (by a fit that is not
  // settled yet) cuts a long loop whose centroid lies far along the walls, and moving a station there would unsettle
  // the fit further.
  static bool Akin(const Loop& loop, const Station& station, const gp_Pnt& point) {
    const double ratio = loop.area / station.area;
    return ratio <= kMaxAreaRatio && ratio >= 1 / kMaxAreaRatio && loop.centroid.Distance(point) <= station.reach;
  }

  // Whether the plane through `point` normal to `normal` passes clear of every end cap.
  bool ClearOfCaps(const gp_Pnt& point, const gp_Vec& normal, double margin) const {
    for (const StretchEnd& end : ends_) {
      if (!end.cap) continue;
      bool ahead = false;
      bool behind = false;
      for (const Point3d& b : end.boundary) {
        const double side = gp_Vec(point, ToPnt(b)).Dot(normal);
        ahead = ahead || side > margin;
        behind = behind || side < -margin;
        if (std::abs(side) <= margin) return false;
      }
      if (ahead && behind) return false;
    }
    return true;
  }

  // The start from a cap: a cut parallel to the cap a little inside, then planes turned until each is normal to the
  // path of the centroids of the cuts just before and after it, deeper while the cap still reaches into the cut.
  void Seed() {
    const StretchEnd& cap = ends_[start_];
    const gp_Pnt origin = ToPnt(cap.point);
    const gp_Vec inward = ToVec(cap.inward).Normalized();
    const double radius = cap.radius;
    const Station near{origin, inward, radius, 2 * radius, M_PI * radius * radius};
    for (double depth = kSeedDepth; depth <= kMaxSeedDepth; depth *= 2) {
      const double span = kSeedSpan * radius;
      std::optional<Loop> loop = CutAt(origin.Translated(inward * (depth * radius)), inward, near, 0);
      if (!loop) break;
      gp_Pnt point = loop->centroid;
      gp_Vec normal = inward;
      for (int round = 0; round < kMaxSettleRounds; ++round) {
        const std::optional<Loop> here = CutAt(point, normal, near, 0);
        if (!here) break;
        point = here->centroid;
        loop = here;
        const std::optional<Loop> after = CutAt(point.Translated(normal * span), normal, near, span);
        const std::optional<Loop> before = CutAt(point.Translated(normal * -span), normal, near, span);
        if (!after || !before) break;
        const gp_Vec tangent = gp_Vec(before->centroid, after->centroid).Normalized();
        const bool settled = Angle(tangent, normal) < kMarchSettledAngle;
        normal = tangent;
        if (settled) break;
      }
      if (ClearOfCaps(point.Translated(normal * -span), normal, kCapMargin * radius)) {
        stations_.push_back(StationOf(*loop, normal));
        return;
      }
    }
    Refuse("the end cap near " + FormatPoint(cap.point) +
           " is too oblique, or too far from the walls, for a march across the tube to start there");
  }

  // The end that the next step of the given length reaches, if any: an analytic end whose plane it crosses (the
  // step then ends on it), or a cap that the next cut would touch once the march is close to it. Of the ends ahead
  // near the march, the nearest is taken, so that of the two ends of a short straight stub the march meets the one
  // before it. Shortens the step so that the last steps approach an end evenly.
  std::optional<std::size_t> Arrival(double& step) {
    std::vector<std::pair<double, std::size_t>> ahead;
    for (std::size_t j = 0; j < ends_.size(); ++j) {
      if (j == start_) continue;
      if (const std::optional<double> distance = Ahead(j, step)) ahead.emplace_back(*distance, j);
    }
    std::sort(ahead.begin(), ahead.end());
    for (const auto& [distance, j] : ahead) {
      if (Reaches(j, distance, step)) return j;
      // A nearer end not reached yet is met first: no end beyond it is.
      return std::nullopt;
    }
    return std::nullopt;
  }

  // How far on the march crosses the end's plane, when it heads into the end, the crossing lies ahead (or a hair
  // behind: a station almost on it) within reach of the next steps, and near the end: within the end's radius.
  std::optional<double> Ahead(std::size_t j, double step) const {
    const Station& here = stations_.back();
    const StretchEnd& end = ends_[j];
    const gp_Vec inward = ToVec(end.inward).Normalized();
    const gp_Pnt end_point = ToPnt(end.point);
    const double heading = -here.tangent.Dot(inward);
    if (heading <= 0.1) return std::nullopt;
    const double distance = gp_Vec(end_point, here.point).Dot(inward) / heading;
    if (distance < -kBehindEnd * here.radius || distance > step + 3 * (here.reach + end.radius)) return std::nullopt;
    const gp_Pnt crossing = here.point.Translated(here.tangent * distance);
    if (crossing.Distance(end_point) > end.radius + kNearEnd * here.reach) return std::nullopt;
    return distance;
  }

  bool Reaches(std::size_t j, double distance, double& step) {
    const Station& here = stations_.back();
    const StretchEnd& end = ends_[j];
    const gp_Vec inward = ToVec(end.inward).Normalized();
    if (!end.cap) {
      if (distance > 1.05 * step) {
        if (distance < 2 * step) step = distance / 2;
        return false;
      }
      // A station almost on the end gives way to it, so that the fit sees no two points at one place.
      if (distance < 1e-3 * here.radius && stations_.size() > 1) stations_.pop_back();
      stations_.push_back(ExactStation(end, -inward));
      return true;
    }
    const double allowed = AllowedBefore(end, distance);
    if (allowed < kCapApproach * here.radius) return true;
    if (allowed < 2 * step) step = allowed / 2;
    return false;
  }

  // How far the march may go on before a cut would touch the cap: the nearest point of the cap's boundary ahead,
  // less the margin.
  double AllowedBefore(const StretchEnd& cap, double distance) const {
    const Station& here = stations_.back();
    double nearest = distance;
    for (const Point3d& b : cap.boundary) nearest = std::min(nearest, gp_Vec(here.point, ToPnt(b)).Dot(here.tangent));
    return nearest - kCapMargin * here.radius;
  }

  // A cap close ahead where the cuts find no loop any more: within a few approaches of it, the march has arrived,
  // and the cap's end of the path is extrapolated (as the cut next to a cap whose boundary is oblique or not flat to
  // the walls may catch the cap's edge).
  std::optional<std::size_t> CapCloseAhead() const {
    const Station& here = stations_.back();
    std::optional<std::size_t> found;
    double best = INFINITY;
    for (std::size_t j = 0; j < ends_.size(); ++j) {
      if (j == start_ || !ends_[j].cap) continue;
      const std::optional<double> distance = Ahead(j, 0.0);
      if (!distance) continue;
      const double allowed = AllowedBefore(ends_[j], *distance);
      if (allowed < kStalledCapApproach * here.radius && *distance < best) {
        best = *distance;
        found = j;
      }
    }
    return found;
  }

  // Where no step is short enough: false when a cap is close ahead (the march has arrived there), else the march
  // stops with where and why.
  bool Stalled() const {
    if (CapCloseAhead()) return false;
    Refuse("the march along its walls from " + Where(ends_[start_].point) + " cannot follow the tube past " +
           FormatPoint(ToPoint(stations_.back().point)) +
           ": the cross-section jumps or vanishes there, as at a branch or where the walls end without a cap");
  }

  // One step: a plane ahead, turned and moved onto the centroid until it settles; shorter steps where the path turns
  // sharply, the section jumps or the cut finds no loop. Whether it stepped; false where it cannot, with a cap close
  // ahead that the march then arrives at.
  bool Advance(double& step) {
    const Station& here = stations_.back();
    const double min_step = kMinStepFraction * here.radius;
    while (true) {
      if (step < min_step) return Stalled();
      gp_Vec predicted = here.tangent;
      if (stations_.size() >= 2) {
        const Station& before = stations_[stations_.size() - 2];
        const double scale = step / std::max(here.point.Distance(before.point), 1e-300);
        predicted = here.tangent + (here.tangent - before.tangent) * scale;
        predicted.Normalize();
      }
      gp_Pnt point = here.point.Translated((here.tangent + predicted).Normalized() * step);
      gp_Vec normal = predicted;
      std::optional<Loop> loop;
      gp_Vec tangent = normal;
      bool failed = false;
      for (int round = 0; round < kMaxSettleRounds; ++round) {
        loop = CutAt(point, normal, here, step);
        if (!loop) {
          failed = true;
          break;
        }
        const double ratio = loop->area / here.area;
        if (ratio > kMaxAreaRatio || ratio < 1 / kMaxAreaRatio) {
          failed = true;
          break;
        }
        tangent = stations_.size() >= 2
                      ? TangentThrough(stations_[stations_.size() - 2].point, here.point, loop->centroid)
                      : TangentAfterChord(here.tangent, here.point, loop->centroid);
        point = loop->centroid;
        const bool settled = Angle(tangent, normal) < kMarchSettledAngle;
        normal = tangent;
        if (settled) break;
      }
      if (failed || Angle(here.tangent, tangent) > kMaxTurn) {
        step /= 2;
        continue;
      }
      // `here` refers into the stations, which the new one may move: the turn is taken before it is added.
      const bool gentle = Angle(here.tangent, tangent) < kMaxTurn / 3;
      stations_.push_back(StationOf(*loop, tangent));
      if (gentle) step = std::min(step * 1.5, stations_.back().radius);
      return true;
    }
  }

  // A cap's end of the path: the curve through the cut stations followed on past the station next to the cap, to the
  // cap's plane. Past its end the fitted curve goes on as the cubic of its last span, which follows a path of
  // changing curvature more closely than a circle does.
  Station CapStation(const StretchEnd& cap, bool at_start) const {
    const Station& last = at_start ? stations_.front() : stations_.back();
    const gp_Pln plane(ToPnt(cap.point), gp_Dir(ToVec(cap.inward)));
    const gp_Vec normal(plane.Axis().Direction());
    const double range = 4 * (last.reach + cap.radius);
    if (stations_.size() >= 2) {
      const Fitted fitted = FitThrough(stations_);
      const double from = at_start ? fitted.parameters.front() : fitted.parameters.back();
      const double sign = at_start ? -1.0 : 1.0;
      const auto side = [&](double s) {
        return gp_Vec(plane.Location(), fitted.curve->Value(from + sign * s)).Dot(normal);
      };
      if (const std::optional<double> crossing = FirstCrossing(side, range)) {
        gp_Pnt point;
        gp_Vec derivative;
        fitted.curve->D1(from + sign * *crossing, point, derivative);
        return Station{point, derivative.Normalized(), last.radius, last.reach, last.area};
      }
    }
    const std::size_t n = stations_.size();
    const gp_Vec tangent = at_start ? -last.tangent : last.tangent;
    const auto neighbour = [&](std::size_t k) {
      if (n > k) return (at_start ? stations_[k] : stations_[n - 1 - k]).point;
      return last.point.Translated(tangent * -double(k));
    };
    const std::optional<Extrapolated> end =
        ExtrapolateToPlane(neighbour(2), neighbour(1), last.point, tangent, plane, range);
    if (!end) Refuse("the march along its walls does not reach the end cap near " + FormatPoint(cap.point));
    return Station{end->point, at_start ? -end->tangent : end->tangent, last.radius, last.reach, last.area};
  }

  // The whole path: the stations, with the ends on caps where the march starts or stops at one.
  std::vector<Station> Path() const {
    std::vector<Station> path;
    if (ends_[start_].cap) path.push_back(CapStation(ends_[start_], true));
    path.insert(path.end(), stations_.begin(), stations_.end());
    if (ends_[to_].cap) path.push_back(CapStation(ends_[to_], false));
    return path;
  }

  // Settles the path as a whole: each station's plane is turned normal to the curve fitted through all of them and
  // the station moved onto the centroid of its cut, until no station moves.
  //
  // Where the walls change their shape fast (a flattening), a section's centroid moves more than the tilt of its plane
  // does, and the rounds may grow instead of settling: then the stations of the round before, whose moves were the
  // smaller, are kept.
  void Refine() {
    const std::size_t offset = ends_[start_].cap ? 1 : 0;
    double moved_before = INFINITY;
    for (int round = 0; round < kMaxRefineRounds; ++round) {
      const std::vector<Station> before = stations_;
      const Fitted fitted = FitThrough(Path());
      double moved = 0.0;
      double radius = 0.0;
      for (std::size_t i = 0; i < stations_.size(); ++i) {
        Station& station = stations_[i];
        radius = std::max(radius, station.radius);
        if (station.exact) continue;
        gp_Pnt on_curve;
        gp_Vec derivative;
        fitted.curve->D1(fitted.parameters[i + offset], on_curve, derivative);
        if (derivative.Magnitude() < 1e-300) continue;
        const gp_Vec normal = derivative.Normalized();
        if (!station.rays) station.rays = std::make_shared<Cutter::Rays>();
        const std::optional<Loop> loop = CutAt(station.point, normal, station, 0.0, station.rays.get());
        if (!loop || !Akin(*loop, station, station.point)) continue;
        moved = std::max(moved, loop->centroid.Distance(station.point));
        station =
            Station{loop->centroid, normal, std::sqrt(loop->area / M_PI), loop->reach, loop->area, false, station.rays};
      }
      if (moved > moved_before) {
        stations_ = before;
        break;
      }
      moved_before = moved;
      if (moved <= kSettledMove * radius) break;
    }
  }

  // A cut normal to the fitted curve halfway between two stations of the path (after station `span`), and how far
  // its centroid lies from the curve.
  struct SpanCheck {
    std::size_t span;
    double distance;
    Station station;
  };

  // The checks of every span whose halfway cut clears the end caps.
  std::vector<SpanCheck> CheckSpans(const std::vector<Station>& path, const Fitted& fitted) const {
    std::vector<SpanCheck> checks;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      const double u0 = fitted.parameters[i];
      const double u1 = fitted.parameters[i + 1];
      gp_Pnt middle;
      gp_Vec derivative;
      fitted.curve->D1((u0 + u1) / 2, middle, derivative);
      if (derivative.Magnitude() < 1e-300) continue;
      const gp_Vec normal = derivative.Normalized();
      if (!ClearOfCaps(middle, normal, kCapMargin * path[i].radius)) continue;
      const std::optional<Loop> loop = CutAt(middle, normal, path[i], u1 - u0);
      if (!loop || !Akin(*loop, path[i], middle)) continue;
      const double low = fitted.parameters[i > 0 ? i - 1 : 0];
      const double high = fitted.parameters[std::min(i + 2, path.size() - 1)];
      GeomAPI_ProjectPointOnCurve projection(loop->centroid, fitted.curve, low, high);
      double distance = loop->centroid.Distance(middle);
      if (projection.NbPoints() > 0) distance = std::min(distance, projection.LowerDistance());
      checks.push_back(SpanCheck{i, distance, StationOf(*loop, normal)});
    }
    return checks;
  }

  // The checks of the path's spans, on the curve fitted through it.
  std::vector<SpanCheck> CheckPath() const {
    const std::vector<Station> path = Path();
    return CheckSpans(path, FitThrough(path));
  }

  // Inserts the halfway centroids of the checks that stray from the fitted curve by more than kInsertDeviation of the
  // radius; whether there was any.
  bool InsertStraying(const std::vector<SpanCheck>& checks) {
    const std::size_t offset = ends_[start_].cap ? 1 : 0;
    bool inserted = false;
    for (auto check = checks.rbegin(); check != checks.rend(); ++check) {
      if (check->distance <= kInsertDeviation * check->station.radius) continue;
      // Span i of the path runs from its station i to i + 1, which is stations_[i + 1 - offset].
      const std::size_t at = check->span + 1 - offset;
      if (at == 0 || at > stations_.size()) continue;
      // Where the march stalled next to the cap, the cuts between its last station and the cap are not the tube's.
      if (stalled_at_cap_ && at == stations_.size()) continue;
      stations_.insert(stations_.begin() + static_cast<std::ptrdiff_t>(at), check->station);
      inserted = true;
    }
    return inserted;
  }

  // The curve through the path, and its accuracy from cuts normal to it halfway between the stations: the checks of
  // this path when they are given, else made here.
  MarchedStretch Result(const std::optional<std::vector<SpanCheck>>& checks) const {
    const std::vector<Station> path = Path();
    const Fitted fitted = FitThrough(path);
    double accuracy = 0.0;
    for (const SpanCheck& check : checks ? *checks : CheckSpans(path, fitted)) {
      accuracy = std::max(accuracy, check.distance);
    }
    double reach = 0.0;
    std::vector<Point3d> points;
    for (const Station& station : path) {
      reach = std::max(reach, station.reach);
      points.push_back(ToPoint(station.point));
    }
    BRepBuilderAPI_MakeEdge edge(fitted.curve, fitted.curve->FirstParameter(), fitted.curve->LastParameter());
    if (!edge.IsDone()) throw KernelError("cannot make an edge of the marched curve");
    return MarchedStretch{start_, to_, CurveFromEdge(edge.Edge()), accuracy, reach, points};
  }

  const Cutter& cutter_;
  const std::vector<StretchEnd>& ends_;
  std::size_t start_;
  std::size_t to_ = 0;
  const std::string& solid_;
  std::vector<Station> stations_;  // the cut stations, with the exact ends of analytic pieces
  bool stalled_at_cap_ = false;    // the march arrived at its cap where the cuts found no loop any more
};

}  // namespace

std::vector<MarchedStretch> MarchFreeformStretches(const TopoDS_Shape& solid, const std::vector<StretchEnd>& ends,
                                                   const std::string& solid_name) {
  std::vector<MarchedStretch> stretches;
  if (ends.empty()) return stretches;
  const Cutter cutter(solid);
  std::vector<bool> reached(ends.size(), false);
  // Analytic ends first: the march starts exactly on them.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (!ends[i].cap) order.push_back(i);
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i].cap) order.push_back(i);
  }
  for (std::size_t start : order) {
    if (reached[start]) continue;
    MarchedStretch stretch = March(cutter, ends, start, solid_name).Run();
    if (reached[stretch.to]) {
      throw CenterlineRefusal(RefusalMessage(
          solid_name, "the tube branches: marches along its walls from two ends both arrive at the end near " +
                          FormatPoint(ends[stretch.to].point)));
    }
    reached[start] = true;
    reached[stretch.to] = true;
    stretches.push_back(std::move(stretch));
  }
  return stretches;
}

}  // namespace extraction::internal
