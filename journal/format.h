// The journal's byte layout, shared by its reader and its writer (internal to journal).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "journal/journal.h"

namespace journal {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 (IEEE 802.3), continued from crc.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
void PutU16(Bytes& out, std::uint16_t v);
void PutU32(Bytes& out, std::uint32_t v);

Bytes EncodeHeader(const std::string& database, const Stamp& began, std::span<const Image> base);
// One change: at pos, `removed` records give way to `inserted`.
Bytes EncodeEntry(std::uint32_t sequence, const Stamp& when, std::size_t pos, std::size_t removed,
                  std::span<const Image> inserted);
Image JournalImage(const classdb::ClassRecord& record);

}  // namespace journal
