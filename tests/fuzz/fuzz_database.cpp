// Any file as CLASS25: the record decoder on every whole record, then LoadDatabase, both
// listings and the G.P.A. report on the headless back end, then a save and a second
// load that must give back the same classes.
#include <cstdint>
#include <span>
#include <vector>

#include "classdb/classdb.h"
#include "console/headless.h"
#include "dos/dos.h"
#include "fuzz_support.h"
#include "ops/ops.h"
#include "ui/entry.h"
#include "ui/menu.h"

namespace {

// Decoding and encoding again is stable, and exact for a record whose string lengths
// fit their fields.
void CheckRecord(std::span<const std::uint8_t, classdb::kRecordSize> image) {
  const classdb::ClassRecord r = classdb::ClassRecord::Decode(image);
  const classdb::RecordImage once = r.Encode(r.NextMarker != 0);
  const classdb::RecordImage twice = classdb::ClassRecord::Decode(once).Encode(r.NextMarker != 0);
  FUZZ_CHECK(once == twice);
  constexpr std::size_t kLengths[][2] = {{0, 7}, {8, 4}, {19, 25}, {46, 2}, {49, 40}, {90, 11}};
  for (const auto& [at, capacity] : kLengths) {
    if (image[at] > capacity) return;
  }
  for (std::size_t i = 0; i < classdb::kRecordSize; ++i) {
    FUZZ_CHECK(once[i] == image[i]);
  }
}

std::vector<classdb::RecordImage> Images(const classdb::ClassList& list) {
  std::vector<classdb::RecordImage> images;
  for (auto it = list.begin(); it != list.end(); ++it) images.push_back(it->Encode(std::next(it) != list.end()));
  return images;
}

// Enough keys to page through every listing page, and one for the report.
void TypeKeys(console::HeadlessBackend& backend, std::size_t classes) {
  for (std::size_t i = 0; i < classes / 10 + 2; ++i) backend.Script().Add(console::keys::kEnter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (std::size_t at = 0; at + classdb::kRecordSize <= size; at += classdb::kRecordSize) {
    CheckRecord(bytes.subspan(at).first<classdb::kRecordSize>());
  }

  const fuzzsupport::ScratchDir& dir = fuzzsupport::ScratchDir::Get();
  dir.Write(classdb::kDatabaseName, bytes);

  console::HeadlessBackend backend;
  console::Console con(backend);
  dos::DiskState disk;
  ui::Entry entry(con);
  ui::InitEntry(entry);
  ui::Menus menus(con);
  ui::InitMenus(menus);
  classdb::ClassList classes;
  std::uint16_t topic = 0;
  console::MenuKeyChar menu_last = 0;
  ops::Ops ops{con, entry, menus, classes, topic, menu_last};
  ops::ScreenDiskMessages messages(con);
  classdb::Database db(messages, dos::SystemFileOps(), disk, dir.Path());
  try {
    classdb::BindDatabase(db);
    classdb::LoadDatabase(db, classes);
    TypeKeys(backend, classes.Size());
    ops::RegularListing(ops, ops::ListingMode::View);
    TypeKeys(backend, classes.Size());
    ops::ExtendedListing(ops, ops::ListingMode::View);
    TypeKeys(backend, 0);
    ops::ShowGpaReport(ops);

    const std::vector<classdb::RecordImage> loaded = Images(classes);
    classdb::SaveDatabase(db, classes);
    classdb::ClassList again;
    classdb::Database reread(messages, dos::SystemFileOps(), disk, dir.Path());
    classdb::BindDatabase(reread);
    classdb::LoadDatabase(reread, again);
    FUZZ_CHECK(Images(again) == loaded);
  } catch (const dos::ProgramExit&) {
    // A disk error (a chain that runs past the end of the file) ends the program.
  }
  dir.Clear([](const std::string& name) {
    FUZZ_CHECK(name == classdb::kDatabaseName);  // a save left a file behind
  });
  return 0;
}
