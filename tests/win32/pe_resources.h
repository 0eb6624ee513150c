// A small reader for the resource section of a Windows executable (PE32 or
// PE32+): the type / id / language tree flattened into a list of leaves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PeResource {
  uint32_t type;  // integer type id (names are not used by this program)
  uint32_t id;
  uint32_t language;
  uint32_t codePage;
  std::vector<uint8_t> bytes;
};

struct PeResources {
  bool ok = false;
  std::string error;  // what was wrong with the file when !ok
  std::vector<PeResource> items;
};

PeResources readPeResources(const std::vector<uint8_t>& file);
