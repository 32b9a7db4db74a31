// What a 3D view of a run shows, in model space (mm): the body's triangles, the centerline and every section
// loop, each loop marked as part of its section's region, another closed loop, or an open one.
#pragma once

#include <string>
#include <vector>

#include "input/model_file.h"
#include "run/model_run.h"
#include "standin/driver.h"

namespace runner {

struct ViewLoop {
  enum class Kind { kRegion, kOther, kOpen };
  Kind kind = Kind::kRegion;
  bool closed = false;
  std::vector<standin::Point3d> points;  // a closed loop's last point is not repeated
};

struct ViewSection {
  std::size_t instance = 0;
  std::string sketch;  // the sketch's name
  std::vector<ViewLoop> loops;
};

struct ViewGeometry {
  standin::MeshView body;
  std::vector<standin::Point3d> centerline;  // through every segment in order; arcs as chords of at most 5 degrees
  std::vector<ViewSection> sections;         // one per instance with a sketch, in instance order
};

// Tessellates the run's body (a host call: the session must still hold the run's body) and gathers the
// segments as the host held them and the sections in model space.
ViewGeometry CollectViewGeometry(const RunResult& run);

}  // namespace runner
