// The 107-byte class record image and the in-memory class list.
#include <utility>

#include "classdb/classdb.h"

namespace classdb {

namespace {

constexpr std::size_t kReservedAt = 0;
constexpr std::size_t kSectionAt = 8;
constexpr std::size_t kCourseNumberAt = 13;
constexpr std::size_t kTeacherAt = 19;
constexpr std::size_t kCreditsAt = 45;
constexpr std::size_t kGradeAt = 46;
constexpr std::size_t kCourseNameAt = 49;
constexpr std::size_t kSemesterAt = 90;
constexpr std::size_t kListIndexAt = 102;
constexpr std::size_t kNextAt = 103;
static_assert(kNextAt + 4 == kRecordSize, "the chain marker ends the record");
static_assert(kSectionAt == kReservedAt + ShortString<7>::kEncodedSize);
static_assert(kCourseNumberAt == kSectionAt + ShortString<4>::kEncodedSize);
static_assert(kTeacherAt == kCourseNumberAt + 6);
static_assert(kCreditsAt == kTeacherAt + ShortString<25>::kEncodedSize);
static_assert(kGradeAt == kCreditsAt + 1);
static_assert(kCourseNameAt == kGradeAt + ShortString<2>::kEncodedSize);
static_assert(kSemesterAt == kCourseNameAt + ShortString<40>::kEncodedSize);
static_assert(kListIndexAt == kSemesterAt + ShortString<11>::kEncodedSize);

template <std::size_t N>
void Put(RecordImage& image, std::size_t at, const ShortString<N>& s) {
  s.Encode(std::span<std::uint8_t, N + 1>(image.data() + at, N + 1));
}

template <std::size_t N>
ShortString<N> Get(std::span<const std::uint8_t, kRecordSize> image, std::size_t at) {
  return ShortString<N>::Decode(std::span<const std::uint8_t, N + 1>(image.data() + at, N + 1));
}

}  // namespace

RecordImage ClassRecord::Encode(bool has_next) const {
  RecordImage image{};
  Put(image, kReservedAt, Reserved);                              // 0: reserved string
  Put(image, kSectionAt, SectionName);                            // 8: section
  const Real48::Bytes& number = CourseNumber.GetBytes();          // 13: course number
  for (std::size_t i = 0; i < number.size(); ++i) image[kCourseNumberAt + i] = number[i];
  Put(image, kTeacherAt, TeacherName);                            // 19: teacher
  image[kCreditsAt] = Credits;                                    // 45: credits, the number
  Put(image, kGradeAt, Grade);                                    // 46: grade
  Put(image, kCourseNameAt, CourseName);                          // 49: course name
  Put(image, kSemesterAt, Semester);                              // 90: semester
  image[kListIndexAt] = static_cast<std::uint8_t>(ListIndex & 0xFF);  // 102: low byte only
  // 103: the chain marker. A record that keeps its successor keeps the marker it was
  // read with, so that an unchanged file is written back unchanged; otherwise 1.
  const std::uint32_t marker = has_next ? (NextMarker != 0 ? NextMarker : 1u) : 0u;
  for (std::size_t i = 0; i < 4; ++i) image[kNextAt + i] = static_cast<std::uint8_t>(marker >> (8 * i));
  return image;
}

ClassRecord ClassRecord::Decode(std::span<const std::uint8_t, kRecordSize> image) {
  ClassRecord r;
  r.Reserved = Get<7>(image, kReservedAt);
  r.SectionName = Get<4>(image, kSectionAt);
  Real48::Bytes number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = image[kCourseNumberAt + i];
  r.CourseNumber = Real48::FromBytes(number);
  r.TeacherName = Get<25>(image, kTeacherAt);
  r.Credits = image[kCreditsAt];
  r.Grade = Get<2>(image, kGradeAt);
  r.CourseName = Get<40>(image, kCourseNameAt);
  r.Semester = Get<11>(image, kSemesterAt);
  r.ListIndex = image[kListIndexAt];
  r.NextMarker = 0;
  for (std::size_t i = 4; i-- > 0;) r.NextMarker = (r.NextMarker << 8) | image[kNextAt + i];
  return r;
}

// ---------------------------------------------------------------- ClassList

ClassList::ClassList() {
  records_.emplace_back();
  MakePlaceholderHead();
}

void ClassList::MakePlaceholderHead() {
  records_.erase(std::next(records_.begin()), records_.end());
  ClassRecord& head = records_.front();
  head = ClassRecord{};
  head.CourseNumber = Real48{};
  head.Grade = "K";
  head.Credits = 0;
  head.ListIndex = 1;
  head.NextMarker = 0;
}

void ClassList::ReplaceHead(ClassRecord record) {
  // The placeholder had no successor; anything that hid behind a zero head was never
  // shown and goes with it.
  records_.clear();
  record.ListIndex = 1;
  records_.push_back(std::move(record));
}

void ClassList::AppendClass(ClassRecord record) {
  record.ListIndex = records_.back().ListIndex + 1;
  record.NextMarker = 0;
  records_.push_back(std::move(record));
}

// A zero head counts as the empty database and is what the new class replaces;
// classes behind such a head (a head whose course number was changed to 0) are kept
// rather than cut off.
void ClassList::LinkClass(ClassRecord record) {
  if (!IsEmptyDatabase()) {
    AppendClass(std::move(record));
  } else if (Size() == 1) {
    ReplaceHead(std::move(record));
  } else {
    Head() = std::move(record);
    RenumberClasses();
  }
}

void ClassList::RenumberClasses() {
  std::uint32_t counter = 1;
  for (ClassRecord& r : records_) r.ListIndex = counter++;
}

ClassList::Records::iterator ClassList::Erase(Records::iterator it) {
  if (records_.size() == 1) {
    // The head always exists: the last class leaves the placeholder behind.
    MakePlaceholderHead();
    return records_.begin();
  }
  return records_.erase(it);
}

}  // namespace classdb
