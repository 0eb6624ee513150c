// What the user names as music becomes the files to play: playlists read,
// folders listed in name order, and several files played as one track.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio_source.h"
#include "music_list.h"
#include "test_tracks.h"

namespace {

using Lines = std::vector<std::string>;

// Each case is parsed against the base "/lists/". A relative entry is appended to the base and an
// absolute one is kept. Blank lines and lines starting with '#' name nothing. Surrounding spaces,
// a leading byte order mark and CRLF endings are dropped.
TEST(MusicList, PlaylistEntries) {
  struct Case {
    const char* name;
    const char* text;
    bool pls;
    Lines entries;
  };
  // For .pls, entries come out by their number, not by line order, and "file1" counts like
  // "File1". Title, Length and NumberOfEntries lines add nothing. A File key with no number, a
  // non-numeric suffix or an empty value is skipped. For file URLs, percent escapes become raw
  // bytes and a "localhost" host is dropped.
  const Case cases[] = {
      {"m3u relative and absolute",
       "#EXTM3U\n#EXTINF:12,A\na.mp3\n\n/music/b.flac\n",
       false,
       {"/lists/a.mp3", "/music/b.flac"}},
      {"m3u8 byte order mark and CRLF",
       "\xEF\xBB\xBF"
       "c.ogg\r\n  d e.ogg  \r\n",
       false,
       {"/lists/c.ogg", "/lists/d e.ogg"}},
      {"sub-folder", "album/01 x.mp3\n", false, {"/lists/album/01 x.mp3"}},
      {"file URL",
       "file:///music/a%20b%C3%A9.mp3\nfile://localhost/m/c.ogg\n",
       false,
       {"/music/a b\xC3\xA9.mp3", "/m/c.ogg"}},
      {"comments only", "#EXTM3U\n# nothing\n", false, {}},
      {"pls in number order",
       "[playlist]\nFile2=b.ogg\nTitle2=B\nfile1=/x/a.ogg\nLength1=3\nNumberOfEntries=2\n",
       true,
       {"/x/a.ogg", "/lists/b.ogg"}},
      {"pls File without a number or value",
       "[playlist]\nFile=a.ogg\nFileX=b.ogg\nFile3=\nFile4=d.ogg\n",
       true,
       {"/lists/d.ogg"}},
      {"pls lines that are no entries", "a.ogg\n#b.ogg\n", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(musicPlaylistEntries(c.text, c.pls, "/lists/"), c.entries) << c.name;
  // A playlist in the current folder names its entries as they are.
  EXPECT_EQ(musicPlaylistEntries("a.ogg\n", false, ""), (Lines{"a.ogg"}));
}

TEST(MusicList, NameOrder) {
  // Every ordered pair is checked, including each name with itself (expected false), so this list
  // pins down a strict order. Leading numbers compare by value: "2 x.ogg" comes before "10 x.ogg"
  // and "b2.wav" before "b10.wav".
  const Lines sorted = {"1 b.mp3", "01 intro.mp3", "2 x.ogg", "10 x.ogg", "B.flac", "b2.wav", "b10.wav", "c.mp3"};
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = 0; j < sorted.size(); ++j)
      EXPECT_EQ(musicNameBefore(sorted[i], sorted[j]), i < j) << sorted[i] << " / " << sorted[j];
  // The playlist extension check ignores case.
  EXPECT_TRUE(musicIsPlaylistName("a.M3U"));
  EXPECT_TRUE(musicIsPlaylistName("a.m3u8"));
  EXPECT_TRUE(musicIsPlaylistName("a.pls"));
  EXPECT_FALSE(musicIsPlaylistName("a.mp3"));
}

class MusicFolder : public testing::Test {
 protected:
  void SetUp() override {
    root = audioTestPath("music_list");
    // Removes anything left from an earlier run first. The single quotes keep the path working
    // with "disc 2", which has a space.
    std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/album/disc 2' '" + root + "/empty'").c_str());
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
  // Writes one non-empty file by default. The ASSERT returns only from this helper on failure, so
  // the test goes on and fails on its expectations.
  void touch(const std::string& name, const std::string& bytes = "x") {
    FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string root;
};

TEST_F(MusicFolder, ExpandsFoldersAndPlaylists) {
  for (const char* name : {"album/10 ten.mp3", "album/2 two.FLAC", "album/cover.jpg", "album/.hidden.mp3",
                           "album/notes.m3u", "album/disc 2/1 one.ogg"})
    touch(name);
  touch("list.m3u", "#EXTM3U\nalbum/2 two.FLAC\nmissing.ogg\nalbum\n");
  touch("list.pls", "[playlist]\nFile1=list.m3u\n");
  touch("loop.m3u", "loop.m3u\n");
  touch("nothing.m3u", "#EXTM3U\n");
  const std::string a = root + "/album/";
  struct Case {
    const char* name;
    Lines inputs;
    bool recurse;
    Lines files;
    Lines problems;
  };
  // A folder listing keeps only music files in name order ("2" before "10"). It skips cover.jpg,
  // hidden files and playlists inside the folder, and the subfolder is only listed with recurse. A
  // playlist's entries are kept even when missing, a folder entry expands in place (so a file can
  // appear twice), and nested playlists expand. A self-naming playlist ends as itself. An empty
  // folder or an empty playlist is reported as a problem instead of files.
  const Case cases[] = {
      {"folder", {root + "/album"}, false, {a + "2 two.FLAC", a + "10 ten.mp3"}, {}},
      {"folder and below", {root + "/album/"}, true, {a + "2 two.FLAC", a + "10 ten.mp3", a + "disc 2/1 one.ogg"}, {}},
      {"empty folder", {root + "/empty"}, false, {}, {root + "/empty: no music in the folder"}},
      {"playlist, its missing entry kept to be named",
       {root + "/list.m3u"},
       false,
       {a + "2 two.FLAC", root + "/missing.ogg", root + "/album/2 two.FLAC", root + "/album/10 ten.mp3"},
       {}},
      {"playlist of a playlist",
       {root + "/list.pls"},
       false,
       {a + "2 two.FLAC", root + "/missing.ogg", root + "/album/2 two.FLAC", root + "/album/10 ten.mp3"},
       {}},
      {"a playlist naming itself ends", {root + "/loop.m3u"}, false, {root + "/loop.m3u"}, {}},
      {"a playlist naming nothing",
       {root + "/nothing.m3u"},
       false,
       {},
       {root + "/nothing.m3u: the playlist names no music"}},
      {"files as they are, missing ones too",
       {"x.mp3", root + "/album/cover.jpg"},
       false,
       {"x.mp3", root + "/album/cover.jpg"},
       {}},
  };
  for (const Case& c : cases) {
    Lines files, problems;
    std::vector<MusicListProblem> found;
    musicListExpand(c.inputs, c.recurse, &files, &found);
    // Each problem becomes "path: reason" so the whole list can be compared as text.
    for (const MusicListProblem& p : found) {
      char reason[256];
      audioProblemReason(p.failure, reason, sizeof reason);
      problems.push_back(p.path + ": " + reason);
    }
    EXPECT_EQ(files, c.files) << c.name;
    EXPECT_EQ(problems, c.problems) << c.name;
  }
}

// Two tones one after the other are one track: its length is theirs added
// up, it reads across the change without a frame lost, and seeks land in
// either file; a file that cannot be played is left out by name.
TEST(MusicSource, SeveralFilesAreOneTrack) {
  const int rate = 44100;
  // The frames argument is the length: one second at 440 Hz and half a second at 880 Hz, both
  // encoded at the default 44100 Hz.
  const std::string low = audioTestToneFile("list_low.ogg", rate, 440, 440, 0.5);
  const std::string high = audioTestToneFile("list_high.ogg", rate / 2, 880, 880, 0.5);
  const std::string bad = audioTestRawFile("list_bad.ogg", "not music");
  std::vector<std::string> skipped;
  // The unplayable file sits in the middle: it is reported to the callback and dropped, so the
  // high tone becomes file 1.
  const char* paths[] = {low.c_str(), bad.c_str(), high.c_str()};
  AudioSource* s = audioSourceOpenList(
      paths, 3, rate,
      [](void* user, const char* path, const AudioFailure&) {
        static_cast<std::vector<std::string>*>(user)->push_back(path);
      },
      &skipped);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(skipped, (Lines{bad}));
  ASSERT_EQ(audioSourceFiles(s), 2);
  // 44100 + 22050 = 66150 frames, which is 66150 / 44100 = 1.5 seconds. File 1 starts at frame
  // 44100, so frame 44099 is still in file 0.
  EXPECT_EQ(audioSourceLength(s), rate + rate / 2);
  EXPECT_EQ(audioSourceFileStart(s, 1), rate);
  EXPECT_EQ(audioSourceFileAt(s, rate - 1), 0);
  EXPECT_EQ(audioSourceFileAt(s, rate), 1);
  EXPECT_NEAR(audioSourceSeconds(s), 1.5, 1e-9);
  // Read in odd blocks: every frame of both, then the end.
  std::vector<float> block(2 * 1000);
  int64_t total = 0;
  // 1000 does not divide 66150, so the reads are 66 full ones, then 150, then 0, which ends the
  // loop.
  for (int got; (got = audioSourceRead(s, block.data(), 1000, false)) > 0;) total += got;
  EXPECT_EQ(total, rate + rate / 2);
  // Looping: the end is followed by the first file's start.
  ASSERT_TRUE(audioSourceSeek(s, rate + rate / 2 - 500));
  // Only 500 frames are left before the end, but a looping read still returns a full 1000 by going
  // on from the first file's start.
  EXPECT_EQ(audioSourceRead(s, block.data(), 1000, true), 1000);
  EXPECT_EQ(audioSourceFileAt(s, 0), 0);
  ASSERT_TRUE(audioSourceSeek(s, rate + 100));
  // Frame 44200 is 100 frames into the 22050-frame file 1, so a full block fits there.
  EXPECT_EQ(audioSourceRead(s, block.data(), 1000, false), 1000);
  // 88200 is past the 66150-frame length, so the seek is refused.
  EXPECT_FALSE(audioSourceSeek(s, rate * 2));
  audioSourceClose(s);
  const char* none[] = {bad.c_str()};
  // When no file can be played, opening fails, and a null callback is allowed.
  EXPECT_EQ(audioSourceOpenList(none, 1, rate, nullptr, nullptr), nullptr);
  for (const std::string& p : {low, high, bad}) std::remove(p.c_str());
}

}  // namespace
