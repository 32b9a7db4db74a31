// What a 3D view of a run shows, in model space (mm): the body's triangles, the centerline and every section
// loop, each loop marked as part of its section's region, another closed loop, or an open one.
#pragma once

#include <exception>
#include <string>
#include <thread>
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

// The body's mesh for the 3D view, made on a thread of its own from the moment the body is made, beside the update
// passes, which leave the body as it is.
class EarlyBodyMesh {
 public:
  explicit EarlyBodyMesh(const RunResult& run);
  ~EarlyBodyMesh();
  EarlyBodyMesh(const EarlyBodyMesh&) = delete;
  EarlyBodyMesh& operator=(const EarlyBodyMesh&) = delete;

  // Waits until the mesh is made (or has failed) and its thread has ended, so that this process runs no other thread
  // (a process forked while another thread is still inside the allocator, even on its way out, can inherit a lock
  // that is never released).
  void Wait();
  // The mesh; rethrows the tessellation's failure. Once only.
  standin::MeshView Take();

 private:
  standin::MeshView mesh_;
  std::exception_ptr failure_;
  std::thread thread_;  // last, so that what it writes exists before it starts
};

// Tessellates the run's body (a host call: the session must still hold the run's body), or takes the mesh begun
// early where there is one, and gathers the segments as the host held them and the sections in model space.
ViewGeometry CollectViewGeometry(const RunResult& run, EarlyBodyMesh* early_mesh = nullptr);

}  // namespace runner
