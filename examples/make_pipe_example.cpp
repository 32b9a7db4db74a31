// Writes the example part PIPE.step as a CAD system exports a pipe with its path: a pipe of radii 10 and 8 mm, the
// product PIPE, along a straight run, an S-bend spline that climbs 60 mm across and 40 mm up, and another straight
// run, with that centerline as a wire of three edges. Run with the path to write (default: PIPE.step).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "standin/driver.h"

namespace {

std::vector<geometry::Segment> PipeCenterline() {
  geometry::Segment first;
  first.start = {0, 0, 0};
  first.end = {60, 0, 0};
  geometry::Segment last;
  last.start = {200, 60, 40};
  last.end = {260, 60, 40};
  // A cubic whose end tangents run along +X, so that it joins both straight runs smoothly.
  const geometry::Segment bend =
      geometry::BSplineSegment({3, {{60, 0, 0}, {120, 0, 0}, {140, 60, 40}, {200, 60, 40}}, {}, {0, 1}, {4, 4}});
  return {first, bend, last};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "PIPE.step";
  try {
    const std::vector<geometry::Segment> centerline = PipeCenterline();
    standin::CadFileObjects pipe;
    pipe.bodies.push_back({"PIPE", standin::AddTube(centerline, 10, 8)});
    for (const geometry::Segment& segment : centerline) pipe.curves.push_back(standin::AddCurve(segment));
    standin::WriteCadFile(path, pipe);
  } catch (const std::exception& error) {
    std::cerr << "make_pipe_example: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
