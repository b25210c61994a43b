// The journal's bytes: a checksummed header holding the list the journal starts from,
// then one checksummed entry per completed change, each replacing a run of records.
//
//   header  "PELVARJ\x1A", version u16, record size u16, first change (stamp),
//           database path (u16 length, bytes), base records (u32 count, images),
//           CRC-32 of all of it
//   entry   body length u32, CRC-32 of length and body, body: sequence u32 (1, 2 ...),
//           stamp, position u32, records removed u32, records inserted u32, images
//   stamp   year u16, month, day, hour, minute, second (one byte each)
//
// Numbers little-endian. An entry that ends past the file or fails its checksum is a
// write that did not finish: it and everything after it are ignored.
#include "journal/format.h"

#include <algorithm>
#include <array>

namespace journal {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'P', 'E', 'L', 'V', 'A', 'R', 'J', 0x1A};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kStampSize = 7;
constexpr std::size_t kListIndexAt = 102;
constexpr std::size_t kCourseNumberAt = 13;  // its first byte, the exponent, is 0 for zero
constexpr std::size_t kMaxPath = 4096;

// Eight tables for the CRC eight bytes at a time ("slicing by 8"): the header holds the
// whole list, a megabyte at 10,000 classes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
  return t;
}

void PutStamp(Bytes& out, const Stamp& s) {
  PutU16(out, static_cast<std::uint16_t>(s.year));
  for (int v : {s.month, s.day, s.hour, s.minute, s.second}) out.push_back(static_cast<std::uint8_t>(v));
}

// Reads forward through bytes; every read fails once the bytes run out.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  std::size_t At() const { return at_; }
  bool Take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (Left() < n) return false;
    out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool U8(std::uint32_t& v) { return Number(1, v); }
  bool U16(std::uint32_t& v) { return Number(2, v); }
  bool U32(std::uint32_t& v) { return Number(4, v); }
  bool ReadStamp(Stamp& s) {
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!U16(year) || !U8(month) || !U8(day) || !U8(hour) || !U8(minute) || !U8(second)) return false;
    s = Stamp{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
              static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)};
    return s.month >= 1 && s.month <= 12 && s.day >= 1 && s.day <= 31 && s.hour < 24 && s.minute < 60 &&
           s.second < 60;
  }
  bool Images(std::size_t count, std::vector<Image>& out) {
    if (count > Left() / classdb::kRecordSize) return false;
    out.reserve(out.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
      Image image{};
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), image.size(), image.begin());
      at_ += image.size();
      out.push_back(image);
    }
    return true;
  }

 private:
  bool Number(std::size_t n, std::uint32_t& v) {
    if (Left() < n) return false;
    v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | bytes_[at_ + i];
    at_ += n;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The list being replayed, with where each record came from: its index in the base,
// or -1 for a class added since.
struct Replay {
  std::vector<Image> list;
  std::vector<std::int64_t> origin;
};

Counts CountChanges(const std::vector<Image>& base, const Replay& now) {
  Counts counts;
  if (ClassCount(base) == 0) {
    counts.added = ClassCount(now.list);
    return counts;
  }
  if (ClassCount(now.list) == 0) {
    counts.deleted = ClassCount(base);
    return counts;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < now.list.size(); ++i) {
    const std::int64_t from = now.origin[i];
    if (from < 0) {
      ++counts.added;
      continue;
    }
    ++kept;
    if (now.list[i] != base[static_cast<std::size_t>(from)]) ++counts.changed;
  }
  counts.deleted = base.size() - kept;
  return counts;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  static const CrcTables kTables = MakeCrcTables();
  crc = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t lo = crc ^ (static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                                    static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
                                    static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
          kTables[3][bytes[i + 4]] ^ kTables[2][bytes[i + 5]] ^ kTables[1][bytes[i + 6]] ^ kTables[0][bytes[i + 7]];
  }
  for (; i < bytes.size(); ++i) crc = kTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes EncodeHeader(const std::string& database, const Stamp& began, std::span<const Image> base) {
  Bytes out(kMagic.begin(), kMagic.end());
  out.reserve(64 + database.size() + base.size() * classdb::kRecordSize);
  PutU16(out, kVersion);
  PutU16(out, static_cast<std::uint16_t>(classdb::kRecordSize));
  PutStamp(out, began);
  PutU16(out, static_cast<std::uint16_t>(std::min(database.size(), kMaxPath)));
  out.insert(out.end(), database.begin(), database.begin() + static_cast<std::ptrdiff_t>(std::min(database.size(), kMaxPath)));
  PutU32(out, static_cast<std::uint32_t>(base.size()));
  for (const Image& image : base) out.insert(out.end(), image.begin(), image.end());
  PutU32(out, Crc32(out));
  return out;
}

Bytes EncodeEntry(std::uint32_t sequence, const Stamp& when, std::size_t pos, std::size_t removed,
                  std::span<const Image> inserted) {
  Bytes out;
  out.reserve(8 + 4 + kStampSize + 12 + inserted.size() * classdb::kRecordSize);
  const std::size_t body = 4 + kStampSize + 12 + inserted.size() * classdb::kRecordSize;
  PutU32(out, static_cast<std::uint32_t>(body));
  PutU32(out, 0);  // the checksum, once the body is there
  PutU32(out, sequence);
  PutStamp(out, when);
  PutU32(out, static_cast<std::uint32_t>(pos));
  PutU32(out, static_cast<std::uint32_t>(removed));
  PutU32(out, static_cast<std::uint32_t>(inserted.size()));
  for (const Image& image : inserted) out.insert(out.end(), image.begin(), image.end());
  std::uint32_t crc = Crc32(std::span<const std::uint8_t>(out).first(4));
  crc = Crc32(std::span<const std::uint8_t>(out).subspan(8), crc);
  for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  return out;
}

Image JournalImage(const classdb::ClassRecord& record) {
  Image image = record.Encode(true);
  image[kListIndexAt] = 0;
  return image;
}

std::vector<Image> Images(const classdb::ClassList& list) {
  std::vector<Image> images;
  images.reserve(list.Size());
  for (const classdb::ClassRecord& r : list) images.push_back(JournalImage(r));
  return images;
}

classdb::ClassList ToClassList(const std::vector<Image>& images) {
  classdb::ClassList list;
  if (images.empty()) return list;
  list.Head() = classdb::ClassRecord::Decode(images.front());
  for (std::size_t i = 1; i < images.size(); ++i) list.All().push_back(classdb::ClassRecord::Decode(images[i]));
  list.All().back().NextMarker = 0;
  list.RenumberClasses();
  return list;
}

std::size_t ClassCount(const std::vector<Image>& images) {
  if (images.size() == 1 && images.front()[kCourseNumberAt] == 0) return 0;
  return images.size();
}

ReadResult ReadJournal(std::span<const std::uint8_t> bytes) {
  ReadResult result;
  auto refuse = [&](std::string why) {
    result.refusal = std::move(why);
    return result;
  };
  Reader in(bytes);
  std::span<const std::uint8_t> magic;
  if (!in.Take(kMagic.size(), magic) || !std::equal(magic.begin(), magic.end(), kMagic.begin())) {
    return refuse("not a pelvar journal");
  }
  std::uint32_t version = 0, record_size = 0, path_size = 0, base_count = 0, crc = 0;
  if (!in.U16(version) || version != kVersion) return refuse("a journal of another version");
  Contents c;
  std::span<const std::uint8_t> path;
  if (!in.U16(record_size) || record_size != classdb::kRecordSize || !in.ReadStamp(c.began) ||
      !in.U16(path_size) || path_size > kMaxPath || !in.Take(path_size, path) || !in.U32(base_count) ||
      base_count == 0 || !in.Images(base_count, c.base)) {
    return refuse("damaged (its header is cut short or wrong)");
  }
  const std::size_t header_size = in.At();
  if (!in.U32(crc) || crc != Crc32(bytes.first(header_size))) return refuse("damaged (its header fails its checksum)");
  c.database.assign(path.begin(), path.end());
  c.last = c.began;

  Replay replay{c.base, {}};
  replay.origin.resize(c.base.size());
  for (std::size_t i = 0; i < replay.origin.size(); ++i) replay.origin[i] = static_cast<std::int64_t>(i);

  constexpr std::size_t kFixedBody = 4 + kStampSize + 12;
  while (in.Left() > 0) {
    const std::size_t entry_at = in.At();
    std::uint32_t body_size = 0, entry_crc = 0;
    std::span<const std::uint8_t> body;
    // A write that did not finish: cut short, or not what was written.
    if (!in.U32(body_size) || !in.U32(entry_crc) || body_size < kFixedBody || !in.Take(body_size, body) ||
        entry_crc != Crc32(body, Crc32(bytes.subspan(entry_at, 4)))) {
      c.torn_bytes = bytes.size() - entry_at;
      break;
    }
    Reader e(body);
    std::uint32_t sequence = 0, pos = 0, removed = 0, inserted = 0;
    Stamp when;
    std::vector<Image> images;
    if (!e.U32(sequence) || !e.ReadStamp(when) || !e.U32(pos) || !e.U32(removed) || !e.U32(inserted) ||
        sequence != c.changes + 1 || !e.Images(inserted, images) || e.Left() != 0 ||
        pos > replay.list.size() || removed > replay.list.size() - pos ||
        replay.list.size() - removed + inserted == 0) {
      return refuse("damaged (change " + std::to_string(c.changes + 1) + " is not one pelvar wrote)");
    }
    const auto at = static_cast<std::ptrdiff_t>(pos);
    // A record replaced in place is the same class changed; the rest are added or deleted.
    std::vector<std::int64_t> origins(inserted, -1);
    for (std::size_t i = 0; i < std::min(removed, inserted); ++i) origins[i] = replay.origin[pos + i];
    replay.list.erase(replay.list.begin() + at, replay.list.begin() + at + removed);
    replay.origin.erase(replay.origin.begin() + at, replay.origin.begin() + at + removed);
    replay.list.insert(replay.list.begin() + at, images.begin(), images.end());
    replay.origin.insert(replay.origin.begin() + at, origins.begin(), origins.end());
    ++c.changes;
    c.last = when;
  }
  c.counts = CountChanges(c.base, replay);
  c.list = std::move(replay.list);
  result.contents = std::move(c);
  return result;
}

}  // namespace journal
