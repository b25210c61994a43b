// The database tests' fixture: record images, and a whole database over the fault seam
// in a scenario directory with the screen's disk messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classdb/classdb.h"
#include "console/headless.h"
#include "ops/ops.h"
#include "support/support.h"

namespace classdb_test {

using classdb::ClassList;
using classdb::ClassRecord;
using numbers::Real48;
using classdb::RecordImage;
using Call = dos::FaultyFileOps::Call;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRec = classdb::kRecordSize;

// A record image with a course number, a list index and a chain marker, and some
// bytes behind the string lengths that a round trip must keep.
inline RecordImage Image(double number, std::uint8_t list_index, std::uint32_t marker) {
  ClassRecord r;
  r.SectionName = "MAT";
  r.CourseNumber = Real48::Of(number);
  r.TeacherName = "Smith";
  r.Credits = 3;
  r.Grade = "A-";
  r.CourseName = "Calculus";
  r.Semester = "Fall 1989";
  RecordImage img = r.Encode(false);
  img[60] = 0xEE;  // behind CourseName's length
  img[102] = list_index;
  for (std::size_t i = 0; i < 4; ++i) img[103 + i] = static_cast<std::uint8_t>(marker >> (8 * i));
  return img;
}

inline Bytes Join(std::initializer_list<RecordImage> images) {
  Bytes out;
  for (const RecordImage& img : images) out.insert(out.end(), img.begin(), img.end());
  return out;
}

inline std::uint32_t Marker(const Bytes& file, std::size_t record) {
  std::uint32_t m = 0;
  for (int i = 3; i >= 0; --i) m = (m << 8) | file[record * kRec + 103 + static_cast<std::size_t>(i)];
  return m;
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { classdb::InstallCriticalErrorHandler(disk, exit_steps); }

  // Runs a step that may end the program; the end it took, if any.
  template <typename F>
  std::optional<dos::ProgramExit> Run(F&& f) {
    try {
      f();
    } catch (const dos::ProgramExit& e) {
      return e;
    }
    return std::nullopt;
  }
  std::optional<dos::ProgramExit> Load() {
    return Run([&] {
      classdb::BindDatabase(db);
      classdb::LoadDatabase(db, list);
    });
  }
  std::optional<dos::ProgramExit> Save() {
    return Run([&] { classdb::SaveDatabase(db, list); });
  }
  std::string Screen(int row, int col, int len) const { return backend.Snapshot().Text(row, col, len); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Write(const Bytes& bytes) { dir.WriteFile("CLASS25", bytes); }
  Bytes File() const { return dir.ReadFile("CLASS25").value_or(Bytes{}); }

  testsupport::ScenarioDir dir;
  console::HeadlessBackend backend;
  console::Console con{backend};
  ops::ScreenDiskMessages messages{con};
  dos::DiskState disk;
  dos::ExitSteps exit_steps;
  dos::FaultyFileOps ops{dos::SystemFileOps()};
  classdb::Database db{messages, ops, disk, dir.path().string()};
  ClassList list;
};

}  // namespace classdb_test
