/*
 * Reads the resources of a PE image from its raw bytes. The MZ header leads to the PE signature
 * and COFF header, and the optional header's magic gives where the data directories start. The
 * resource directory's address is mapped to a file offset through the section table. Walk then
 * follows the type, id and language directories recursively and copies each leaf's bytes into
 * out.items. Every failure is a runtime_error, caught so that its message goes into error with ok
 * left false; leaves read before a failure stay in items.
 */
#include "pe_resources.h"

#include <stdexcept>

namespace {

struct Reader {
  const std::vector<uint8_t>& data;
  uint32_t u16(size_t at) const {
    need(at, 2);
    return data[at] | data[at + 1] << 8;
  }
  uint32_t u32(size_t at) const {
    need(at, 4);
    // The top byte is cast first because a byte shifted by 24 as an int can overflow into the sign
    // bit.
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
  }
  void need(size_t at, size_t n) const {
    // Checking at first keeps data.size() - at from wrapping around.
    if (at > data.size() || n > data.size() - at) throw std::runtime_error("truncated file");
  }
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

struct Walk {
  const Reader& r;
  size_t base;  // file offset of the resource section's root directory
  const std::vector<Section>& sections;
  PeResources& out;

  size_t fileOffset(uint32_t rva) const {
    for (const Section& s : sections) {
      // The larger of the two sizes is used, so an address in either range maps; with
      // virtualAddress 0x2000 and rawOffset 0x600, rva 0x2010 gives 0x610.
      const uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
      if (rva >= s.virtualAddress && rva - s.virtualAddress < span) return s.rawOffset + (rva - s.virtualAddress);
    }
    throw std::runtime_error("address outside every section");
  }

  // Levels: 0 type, 1 id, 2 language, then the data entry.
  void directory(size_t at, int level, uint32_t path[3]) {
    // The level check also bounds the recursion when a subdirectory offset points back up the
    // tree.
    if (level > 2) throw std::runtime_error("resource tree deeper than three levels");
    // Named and id entry counts sit at 12 and 14, and the 8-byte entries follow the 16-byte
    // header.
    const uint32_t entries = r.u16(at + 12) + r.u16(at + 14);
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t e = at + 16 + 8 * i;
      const uint32_t name = r.u32(e), target = r.u32(e + 4);
      if (name & 0x80000000u) throw std::runtime_error("named resource entry (only integer ids expected)");
      path[level] = name;
      // A set high bit marks a subdirectory offset from base; otherwise target is a data entry
      // holding rva, size and code page.
      if (target & 0x80000000u) {
        directory(base + (target & 0x7FFFFFFFu), level + 1, path);
      } else {
        if (level != 2) throw std::runtime_error("resource data above the language level");
        const size_t d = base + target;
        const uint32_t rva = r.u32(d), size = r.u32(d + 4);
        const size_t off = fileOffset(rva);
        r.need(off, size);
        out.items.push_back(PeResource{path[0], path[1], path[2], r.u32(d + 8),
                                       std::vector<uint8_t>(r.data.begin() + off, r.data.begin() + off + size)});
      }
    }
  }
};

}  // namespace

PeResources readPeResources(const std::vector<uint8_t>& file) {
  PeResources out;
  try {
    Reader r{file};
    if (r.u16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
    // The PE header's file offset is stored at 0x3C.
    const size_t pe = r.u32(0x3C);
    if (r.u32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
    const size_t coff = pe + 4;
    const uint32_t sectionCount = r.u16(coff + 2), optionalSize = r.u16(coff + 16);
    const size_t optional = coff + 20;
    const uint32_t magic = r.u16(optional);
    size_t dirs;
    // PE32 places the data directories 96 bytes into the optional header and PE32+ 112 bytes in.
    if (magic == 0x10B)
      dirs = optional + 96;
    else if (magic == 0x20B)
      dirs = optional + 112;
    else
      throw std::runtime_error("unknown optional header magic");
    // Each directory takes 8 bytes, and entry 2 is the resource table.
    const uint32_t resourceRva = r.u32(dirs + 2 * 8);
    if (resourceRva == 0) throw std::runtime_error("no resource directory");
    std::vector<Section> sections;
    for (uint32_t i = 0; i < sectionCount; ++i) {
      // Section headers are 40 bytes each and follow the optional header, whose length the COFF
      // header gives.
      const size_t s = optional + optionalSize + 40 * i;
      sections.push_back(Section{r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16)});
    }
    Walk walk{r, 0, sections, out};
    // base is filled in after construction because fileOffset needs the sections already in place.
    walk.base = walk.fileOffset(resourceRva);
    uint32_t path[3] = {};
    walk.directory(walk.base, 0, path);
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}
