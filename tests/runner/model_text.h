// Model files and CSV outputs as text, for the runner's tests that write models of known centerlines and read the
// tables back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/segment.h"

namespace runner_test {

// The number to 17 significant digits, so that it reads back as the same double.
inline std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

inline std::string PointJson(const geometry::Vec3& p) {
  return "[" + Number(p[0]) + ", " + Number(p[1]) + ", " + Number(p[2]) + "]";
}

// The centerline of a model file of lines and arcs, each point written so that it reads back as built.
inline std::string CenterlineJson(const std::vector<geometry::Segment>& segments) {
  std::string centerline;
  for (const geometry::Segment& s : segments) {
    if (!centerline.empty()) centerline += ",\n";
    if (s.kind == geometry::Segment::Kind::kLine) {
      centerline += R"({"line": {"start": )" + PointJson(s.start) + R"(, "end": )" + PointJson(s.end) + "}}";
    } else {
      centerline += R"({"arc": {"start": )" + PointJson(s.start) + R"(, "through": )" + PointJson(s.through) +
                    R"(, "end": )" + PointJson(s.end) + "}}";
    }
  }
  return "[" + centerline + "]";
}

// A model file of a tube of radii 5 and 4 along the segments.
inline std::string TubeModel(const std::vector<geometry::Segment>& segments) {
  return R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}}, "centerline": )" + CenterlineJson(segments) +
         "}";
}

// The rows of an RFC 4180 text without quoted fields (the tables of these models quote nothing), each row ended by
// CRLF.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a row without CRLF";
    if (end == std::string::npos) break;
    std::vector<std::string> fields;
    std::stringstream line(text.substr(at, end - at));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    if (end > at && text[end - 1] == ',') fields.emplace_back();
    rows.push_back(fields);
    at = end + 2;
  }
  return rows;
}

}  // namespace runner_test
