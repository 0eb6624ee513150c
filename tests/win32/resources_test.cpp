// Checks the resources compiled into nani.exe (path in NANI_EXE): the
// settings dialog template field by field, and the icon's format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pe_resources.h"

namespace {

// Resource type numbers as Win32 defines them (RT_ICON, RT_DIALOG, RT_GROUP_ICON); the language
// below is the id every resource must carry, compared as a plain number.
constexpr uint32_t rtIcon = 3, rtDialog = 5, rtGroupIcon = 14;
constexpr uint32_t portuguesePortugal = 0x0816;

// Empty when NANI_EXE is unset or the file cannot be opened, since an unopened stream yields no
// bytes; SetUp turns that into a failed assertion.
std::vector<uint8_t> readExe() {
  const char* path = std::getenv("NANI_EXE");
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// First resource with this type and id, whatever its language; null when none, which each test
// asserts against before dereferencing.
const PeResource* find(const PeResources& res, uint32_t type, uint32_t id) {
  for (const PeResource& r : res.items)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

// Sequential little-endian reads over one resource; reading past the end fails the test.
struct Cursor {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  // Past the end it records a non-fatal failure, returns 0 and leaves at unmoved, so every later
  // read also yields 0 instead of indexing out of range.
  uint32_t u8() { return at < b.size() ? b[at++] : (ADD_FAILURE() << "read past end", 0u); }
  uint32_t u16() {
    // The low byte is read in its own statement because two calls inside one expression would be
    // unsequenced; bytes 0x34 then 0x12 give 0x1234.
    uint32_t lo = u8();
    return lo | u8() << 8;
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | u16() << 16;
  }
  // Sign-extends the 16 bits, so 0xFFFF comes back as -1 for the signed coordinates.
  int32_t s16() { return static_cast<int16_t>(u16()); }
  std::string wstr() {  // UTF-16 text, ASCII expected
    std::string s;
    // The 0 terminator is consumed by the read that ends the loop; past the end u16 yields 0, so
    // the loop stops there too. Characters above 127 become '?', which no ASCII expectation
    // matches.
    for (uint32_t c; (c = u16()) != 0 && at <= b.size();) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
  }
  // Rounds up to a multiple of 4, where each dialog item starts: 13 becomes 16, 16 stays 16.
  void align4() { at = (at + 3) & ~size_t(3); }
};

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> exe = readExe();
    ASSERT_FALSE(exe.empty()) << "set NANI_EXE to the path of a built nani.exe";
    res = readPeResources(exe);
    ASSERT_TRUE(res.ok) << res.error;
  }
  PeResources res;
};

TEST_F(Resources, ExactlyDialogIconAndGroupInPortugueseWithCodePageZero) {
  ASSERT_EQ(res.items.size(), 3u);
  for (const auto& [type, id] : {std::pair{rtDialog, 101u}, {rtIcon, 1u}, {rtGroupIcon, 102u}}) {
    const PeResource* r = find(res, type, id);
    ASSERT_NE(r, nullptr) << "type " << type << " id " << id;
    EXPECT_EQ(r->language, portuguesePortugal) << "type " << type;
    EXPECT_EQ(r->codePage, 0u) << "type " << type;
  }
}

struct Control {
  uint32_t id;
  const char* text;
  uint32_t style, exStyle;
  int x, y, cx, cy;
};

TEST_F(Resources, DialogTemplateHasEveryFieldOfTheSettingsDialog) {
  const PeResource* dialog = find(res, rtDialog, 101);
  ASSERT_NE(dialog, nullptr);
  // Fields are compared in template order, each read advancing the cursor, so a wrong length
  // anywhere shifts every later comparison.
  Cursor c{dialog->bytes};
  EXPECT_EQ(c.u16(), 1u) << "dlgVer";
  EXPECT_EQ(c.u16(), 0xFFFFu) << "signature";
  EXPECT_EQ(c.u32(), 0u) << "helpID";
  EXPECT_EQ(c.u32(), 0u) << "exStyle";
  EXPECT_EQ(c.u32(), 0x80C008C5u) << "style";
  EXPECT_EQ(c.u16(), 4u) << "cDlgItems";
  EXPECT_EQ(c.s16(), 0) << "x";
  EXPECT_EQ(c.s16(), 0) << "y";
  EXPECT_EQ(c.s16(), 124) << "cx";
  EXPECT_EQ(c.s16(), 29) << "cy";
  EXPECT_EQ(c.u16(), 0u) << "menu: none";
  EXPECT_EQ(c.u16(), 0u) << "class: default dialog class";
  EXPECT_EQ(c.wstr(), "Velvaron");
  EXPECT_EQ(c.u16(), 7u) << "pointsize";
  EXPECT_EQ(c.u16(), 0u) << "weight";
  EXPECT_EQ(c.u8(), 0u) << "italic";
  EXPECT_EQ(c.u8(), 1u) << "charset";
  EXPECT_EQ(c.wstr(), "Small Fonts");

  // Listed in the order the items sit in the template, not by id.
  const Control controls[] = {
      {1, "OK", 0x50000000, 0x00020000, 0, 13, 124, 16},
      {1000, "sound", 0x50010403, 0x00001000, 88, 0, 35, 11},
      {1001, "fullscreen", 0x50010403, 0x00001000, 0, 0, 46, 11},
      {1002, "loop", 0x50010403, 0x00001000, 54, 0, 28, 11},
  };
  for (const Control& want : controls) {
    SCOPED_TRACE(want.text);
    // Skips any padding after the previous item's text or the dialog's font name.
    c.align4();
    EXPECT_EQ(c.u32(), 0u) << "helpID";
    EXPECT_EQ(c.u32(), want.exStyle) << "exStyle";
    EXPECT_EQ(c.u32(), want.style) << "style";
    EXPECT_EQ(c.s16(), want.x);
    EXPECT_EQ(c.s16(), want.y);
    EXPECT_EQ(c.s16(), want.cx);
    EXPECT_EQ(c.s16(), want.cy);
    EXPECT_EQ(c.u32(), want.id) << "id";
    EXPECT_EQ(c.u16(), 0xFFFFu) << "class given by atom";
    EXPECT_EQ(c.u16(), 0x0080u) << "Button class atom";
    EXPECT_EQ(c.wstr(), want.text);
    EXPECT_EQ(c.u16(), 0u) << "creation data";
  }
  // Nothing follows the last control except padding the linker may add.
  for (size_t i = c.at; i < dialog->bytes.size(); ++i) EXPECT_EQ(dialog->bytes[i], 0) << "byte " << i;
  std::printf("dialog template: %zu bytes of fields, resource of %zu bytes\n", c.at, dialog->bytes.size());
}

TEST_F(Resources, IconIsOne32x32SixteenColourImageWithAnOpaqueMask) {
  const PeResource* group = find(res, rtGroupIcon, 102);
  const PeResource* icon = find(res, rtIcon, 1);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(icon, nullptr);

  // A 6-byte header and one 14-byte entry make 20 bytes, all of the resource, as the final
  // position check requires.
  Cursor g{group->bytes};
  EXPECT_EQ(g.u16(), 0u) << "reserved";
  EXPECT_EQ(g.u16(), 1u) << "type: icon";
  EXPECT_EQ(g.u16(), 1u) << "one entry";
  EXPECT_EQ(g.u8(), 32u) << "width";
  EXPECT_EQ(g.u8(), 32u) << "height";
  EXPECT_EQ(g.u8(), 16u) << "colours";
  EXPECT_EQ(g.u8(), 0u) << "reserved";
  EXPECT_EQ(g.u16(), 1u) << "planes";
  EXPECT_EQ(g.u16(), 4u) << "bits per pixel";
  // 744 = 40-byte header + 16 four-byte palette entries + 512 pixel bytes (32x32 at 4 bits) + 128
  // mask bytes (32 rows of 4 bytes), the layout the rest of the test indexes.
  EXPECT_EQ(g.u32(), 744u) << "bytes in resource";
  EXPECT_EQ(g.u16(), 1u) << "icon id";
  EXPECT_EQ(g.at, group->bytes.size());

  ASSERT_EQ(icon->bytes.size(), 744u);
  Cursor h{icon->bytes};
  EXPECT_EQ(h.u32(), 40u) << "header size";
  EXPECT_EQ(h.u32(), 32u) << "width";
  EXPECT_EQ(h.u32(), 64u) << "height: colour rows and mask rows";
  EXPECT_EQ(h.u16(), 1u) << "planes";
  EXPECT_EQ(h.u16(), 4u) << "bits per pixel";
  EXPECT_EQ(h.u32(), 0u) << "uncompressed";

  static const uint32_t standardPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    // Entry i sits at 40 + 4*i and is reassembled as 0xRRGGBB to match the table, so entry 9 must
    // read 00 00 FF 00.
    const uint8_t* q = &icon->bytes[40 + 4 * i];  // blue, green, red, 0
    EXPECT_EQ(uint32_t(q[2] << 16 | q[1] << 8 | q[0]), standardPalette[i]) << "palette " << i;
    EXPECT_EQ(q[3], 0) << "palette " << i;
  }
  // Strokes of navy (4) and blue (12) on black (0), and nothing else.
  int count[16] = {};
  // Pixel bytes 104..615 hold two pixels each (high nibble, then low), so 512 bytes add 1024
  // counts.
  for (size_t i = 104; i < 104 + 512; ++i) {
    ++count[icon->bytes[i] >> 4];
    ++count[icon->bytes[i] & 15];
  }
  // Every one of the 1024 pixels must be index 0, 4 or 12.
  EXPECT_EQ(count[0] + count[4] + count[12], 1024);
  EXPECT_GT(count[4], 20);
  EXPECT_GT(count[12], 20);
  EXPECT_GT(count[0], 512) << "black ground";
  // The AND mask fills bytes 616..743; all zero means every pixel is drawn opaque.
  for (size_t i = 616; i < 744; ++i) EXPECT_EQ(icon->bytes[i], 0) << "mask byte " << i;
}

}  // namespace
