#include "door/console/file_display.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/bbs/helpers.h"
#include "door/console/serial.h"
#include "door/console/writer.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "support/door_fixture.h"

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

const std::string kMore = "More? (Y,n) ";
const std::string kRubOut = [] {
  std::string s;
  for (int i = 0; i < 12; ++i) s += "\b \b";
  return s;
}();

}  // namespace

class FileDisplayTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseSysopTerminal = false;
    char dir_template[] = "/tmp/kabloom-show-XXXXXX";
    dir_ = mkdtemp(dir_template);
    DoorInfo.ReadExitInfo = false;  // as the game runs
    DoorInfo.UserName = "JOHN SMITH";
    DoorInfo.FirstName = "JOHN";
    DoorInfo.Location = "SPRINGFIELD";
    DoorInfo.TimeLeft = 42;
    DoorInfo.BaudText = "38400 BAUD,N,8,1";
    Remote(Color);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    DoorTest::TearDown();
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // What the caller receives for a one-line file shown without colour or paging.
  std::string ShowLine(const std::string& text) {
    WriteFile("T.TXT", text + "\r\n");
    line.TakeOutput();
    ShowFile(0, 0, 0, "T.TXT", dir_);
    return line.TakeOutput();
  }
  // A 30-line file paged with More? and text colour 7, answering with `keys`.
  std::string ShowPaged(const std::string& keys, uint8_t pause_mode = 2, uint8_t prompt = 11) {
    WriteFile("PAGED.TXT", NumberedLines(30));
    line.Type(keys);
    ShowFile(7, pause_mode, prompt, "paged.txt", dir_);
    return line.TakeOutput();
  }

  std::string dir_;
};

TEST_F(FileDisplayTest, CodesAreReplaced) {
  struct {
    const char* text;
    std::string sent;
  } cases[] = {
      {"Hello \x06"
       "A",
       "Hello John Smith"},
      {"\x06"
       "B/\x06"
       "C/\x06"
       "W/\x06"
       "X",
       "Springfield/Hidden/John/YES"},
      {"\x06"
       "Z\x06"
       "a",
       "N/AN/A"},
      {"\x0bO min", "42 min"},
      {"\x0bR|\x0bW|\x0bX|\x0bL\x0bN\x0bP|\x0bQ", "38400|JOHN|YES|000|N/A"},
      {"\x0bI \x0bJ", "21:05:00 02-28-93"},
      {"\x0b]497 \x0b]496!\x0b]258", "***MESSAGE*** from on node!Press (RETURN) to continue:"},
      {"\x0b]1234", "1234"},
      {"\x02\x03x\x04\x05y", "xy"},
      // A code cut off by the line's end ends the line.
      {"AB\x06", "AB"},
      {"AB\x0b", "AB"},
      {"A\x0b[1", "A"},
      {"A\x0b]12", "A"},
      {"a\x1b[1mb", "a\x1b[1mb"},
      {"a\x1b[2jb", "a\x1b[2J\x1b[Hb"},
      {"\x0c", "\x1b[2J\x1b[H"},
      {"x\x1b[2", "x\x1b[2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShowLine(c.text), c.sent + "\r\n");
  }
  DoorInfo.Graphics = Mono;
  EXPECT_EQ(ShowLine("\x06X\x0bX"), "NONO\r\n");
}

TEST_F(FileDisplayTest, NamesFromTheDropFileCannotCarryEscapeSequences) {
  DoorInfo.UserName = "EVE\x1b[2J";
  DoorInfo.FirstName = "EVE\x1b[5m";
  DoorInfo.Location = "X\x07\x7f";
  EXPECT_EQ(ShowLine("\x06"
                     "A|\x06"
                     "W|\x0bW|\x06"
                     "B"),
            "Eve?[2j|Eve?[5m|EVE?[5m|X??\r\n");
}

TEST_F(FileDisplayTest, LongLineIsCutAt255) {
  EXPECT_EQ(ShowLine(std::string(300, 'x')), std::string(255, 'x') + "\r\n");
}

TEST_F(FileDisplayTest, ColourCodes) {
  EXPECT_EQ(ShowLine("\x0b[1Eok"), "\x1b[0;1;33;44mok\r\n");
  EXPECT_EQ(CurrentColor, (ColorTriple{1, 14, 0}));
  EXPECT_EQ(ShowLine("\x0b[CFok"), "\x1b[1;5;37;41mok\r\n");
  EXPECT_EQ(CurrentColor, (ColorTriple{4, 15, 1}));
  // Not hexadecimal digits: no colour change, nothing printed.
  for (const char* code : {"\x0b[ZZok", "\x0b[1eok", "\x0b[G0ok"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ShowLine(code), "ok\r\n");
    EXPECT_EQ(CurrentColor, (ColorTriple{4, 15, 1}));
  }
  DoorInfo.Graphics = Ascii;
  ApplyColorCode("07");
  EXPECT_EQ(CurrentColor, (ColorTriple{0, 7, 0}));
  EXPECT_EQ(line.TakeOutput(), "");
}

TEST_F(FileDisplayTest, CtrlWPausesTwoSecondsAndCtrlAWaitsForEnter) {
  EXPECT_EQ(ShowLine("a\x17"
                     "b"),
            "ab\r\n");
  EXPECT_EQ(clock.NowMs(), 2000);
  line.Type("xy\r");
  EXPECT_EQ(ShowLine("a\x01"
                     "b"),
            "ab\r\n");
  EXPECT_FALSE(line.CharWaiting());
}

TEST_F(FileDisplayTest, EmptyLinesAndLocalSide) {
  WriteFile("E.TXT", "one\r\n\r\ntwo\r\n");
  ShowFile(0, 0, 0, "E.TXT", dir_);
  EXPECT_EQ(line.TakeOutput(), "one\r\n\r\ntwo\r\n");
  EXPECT_EQ(Row(1).substr(0, 4), "one ");
  EXPECT_EQ(Row(3).substr(0, 4), "two ");

  ResetScreen();
  Snoop = false;
  ShowFile(0, 0, 0, "E.TXT", dir_);
  EXPECT_EQ(line.TakeOutput(), "one\r\n\r\ntwo\r\n");
  EXPECT_EQ(Row(1), std::string(80, ' '));

  DoorInfo.LocalMode = true;
  ShowFile(0, 0, 0, "E.TXT", dir_);
  EXPECT_EQ(line.TakeOutput(), "");
  EXPECT_EQ(Row(1).substr(0, 4), "one ");
}

TEST_F(FileDisplayTest, MorePromptAfter24Lines) {
  struct {
    const char* keys;
    bool all_shown;
  } cases[] = {{"\r", true}, {"y", true}, {"Y", true}, {"x1 \r", true}, {"n", false}, {"N", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    CurrentColor = ColorTriple{};
    std::string sent = ShowPaged(c.keys);
    EXPECT_EQ(Count(sent, kMore), 1u);
    std::string cyan = "\x1b[0;1;36;40m";
    std::string prompt = "Line 24\r\n" + cyan + cyan + kMore + kRubOut + "\x1b[0;0;37;40m";
    EXPECT_NE(sent.find(prompt), std::string::npos);
    EXPECT_EQ(sent.find("Line 25") != std::string::npos, c.all_shown);
    EXPECT_EQ(sent.substr(sent.size() - 9) == "Line 30\r\n", c.all_shown);
    EXPECT_FALSE(line.CharWaiting());
  }
}

TEST_F(FileDisplayTest, PagingSwitches) {
  EXPECT_EQ(Count(ShowPaged("", 2, 0), kMore), 0u);  // prompt colour 0: no paging
  EXPECT_EQ(Count(ShowPaged("", 0, 11), kMore), 0u);
  std::string paused = ShowPaged("q", 1, 11);
  EXPECT_EQ(Count(paused, "---PAUSED---"), 1u);
  EXPECT_NE(paused.find("Line 30"), std::string::npos);

  // Ctrl-E stops paging until a Ctrl-D.
  WriteFile("NONSTOP.TXT", "\x05" + NumberedLines(30));
  ShowFile(7, 2, 11, "NONSTOP.TXT", dir_);
  EXPECT_EQ(Count(line.TakeOutput(), kMore), 0u);
  WriteFile("NONSTOP.TXT",
            "\x05"
            "a\r\n\x04" +
                NumberedLines(29));
  line.Type("\r");
  ShowFile(7, 2, 11, "NONSTOP.TXT", dir_);
  EXPECT_EQ(Count(line.TakeOutput(), kMore), 1u);

  // An empty 24th line is counted but the prompt waits for the next non-empty line.
  WriteFile("GAP.TXT", NumberedLines(23) + "\r\nafter\r\nlast\r\n");
  line.Type("\r");
  ShowFile(7, 2, 11, "GAP.TXT", dir_);
  EXPECT_NE(line.TakeOutput().find("after\r\n\x1b[0;1;36;40m"), std::string::npos);

  // A longer page from EXITINFO.BBS.
  DoorInfo.ScreenLength = 40;
  EXPECT_EQ(Count(ShowPaged(""), kMore), 0u);
}

TEST_F(FileDisplayTest, VariantByDisplayMode) {
  WriteFile("HELP.ANS", NumberedLines(30));
  WriteFile("HELP.ASC", "plain\r\n" + NumberedLines(29));
  struct {
    uint8_t mode;
    const char* first;
    size_t prompts;
  } cases[] = {{Color, "Line 1\r\n", 0}, {Ascii, "plain\r\n", 1}, {Mono, "plain\r\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    DoorInfo.Graphics = c.mode;
    line.Type("\r");
    ShowFile(7, 2, 11, "HELP", dir_);
    std::string sent = line.TakeOutput();
    // The ANSI picture goes out without colour changes; no colour at all without Color.
    EXPECT_EQ(sent.substr(0, std::string(c.first).size()), c.first);
    EXPECT_EQ(Count(sent, kMore), c.prompts);
    while (line.CharWaiting()) line.Receive();
  }
  fs::remove(dir_ + "/HELP.ANS");
  DoorInfo.Graphics = Color;
  ShowFile(0, 0, 0, "HELP", dir_);
  EXPECT_EQ(line.TakeOutput().substr(0, 7), "plain\r\n");
  // A lower-case file on disk is found for the upper-cased name.
  WriteFile("notes.txt", "n\r\n");
  ShowFile(0, 0, 0, "Notes.Txt", dir_ + "/");
  EXPECT_EQ(line.TakeOutput(), "n\r\n");
}

TEST_F(FileDisplayTest, MissingFileIsReported) {
  fs::create_directory(dir_ + "/SUB.TXT");
  for (const char* name : {"nothere", "sub.txt"}) {
    SCOPED_TRACE(name);
    ShowFile(7, 2, 11, name, dir_);
    std::string full =
        UpperCase(dir_ + "/" + name) + (std::string(name) == "nothere" ? ".ASC" : "");
    EXPECT_EQ(line.TakeOutput(),
              "\x1b[0;0;34;40mShowFile Error: missing file: \x1b[0;0;35;40m" + full + "\r\n");
    CurrentColor = ColorTriple{};
  }
}

TEST_F(FileDisplayTest, TypeFile) {
  std::string name = dir_ + "/PIC.ANS";
  WriteFile("PIC.ANS", "\x1b[1;31mred\r\nsecond");
  chmod(name.c_str(), 0444);
  TypeFile(name);
  EXPECT_EQ(line.TakeOutput(), "\x1b[2J\x1b[H\x1b[1;31mred\r\nsecond\r\n");
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  TypeFile(dir_ + "/MISSING.ANS");
  EXPECT_EQ(line.TakeOutput(), "\x1b[0;1;33;40mError :2 File Not Found...\r\n");
  TypeFile(dir_);  // a directory: reported, not shown
  EXPECT_EQ(line.TakeOutput(), "Error :5 File Not Found...\r\n");
}

// TypeFile sends its lines in runs; what the caller receives and what the sysop's screen
// shows must be what WriteRaw of each line with its line end gives.
TEST_F(FileDisplayTest, TypeFileSendsWhatEachLineWouldSend) {
  std::string long_line(300, 'x'), ansi;
  for (int n = 0; n < 400; ++n)  // more than one run of lines
    ansi += "\x1b[1;3" + std::to_string(n % 8) + "m" + std::string(60 + n % 30, 'a' + n % 26) +
            "\x1b[0m\r\n";
  // Lines of every length to the longest that goes in a run and past it, over several of
  // the file's blocks, so that line ends fall on their edges.
  std::string mixed;
  for (int n = 0; mixed.size() < 200000; ++n)
    mixed += std::string(n * 7 % 260, 'a' + n % 26) + (n % 50 == 0 ? "\n" : "\r\n");
  // A CR LF across the first read block's end: the CR is the last byte held.
  std::string straddle;
  while (straddle.size() < 65400) straddle += std::string(100, 'x') + "\r\n";
  straddle += std::string(65535 - straddle.size(), 'y') + "\r\nnext\r\n";
  const std::string files[] = {
      ansi,
      "lone LF\nlone CR\rCR LF\r\n\r\n\n\rend without a line end",
      "clear \x1b[2J inside, \x1b[2j lower, \x1b[2K not one\r\nbell \a rings\r\n",
      std::string(252, 'a') + "\r\n" + std::string(253, 'b') + "\r\n" + std::string(254, 'c') +
          "\r\n" + std::string(255, 'd') + "\r\n" + long_line + "\r\nafter\r\n",
      std::string(254, 'e') + "\x1b[\r\n2Jnot a clear across lines\r\n",
      std::string(255, 'f').replace(253, 2, "\x1b[") + "\r\n2J\r\n",
      "before Ctrl-Z\r\n\x1a after it\r\n",
      mixed,
      straddle,
  };
  for (const std::string& bytes : files) {
    WriteFile("PIC.ANS", bytes);
    ResetScreen();
    ResetWriter();
    TypeFile(dir_ + "/PIC.ANS");
    std::string sent = line.TakeOutput();
    ScreenModel shown = TheScreen();

    ResetScreen();
    ResetWriter();
    ClearScreen();
    TextFile file;
    ASSERT_EQ(file.Open(dir_ + "/PIC.ANS"), 0);
    while (!file.Eof()) WriteRaw(1, 0, 15, 0, file.ReadLine());
    EXPECT_EQ(sent, line.TakeOutput()) << bytes.substr(0, 40);
    EXPECT_EQ(shown.CursorCol, TheScreen().CursorCol);
    EXPECT_EQ(shown.CursorRow, TheScreen().CursorRow);
    for (int row = 0; row < kScreenRows; ++row)
      for (int col = 0; col < kScreenCols; ++col) {
        ASSERT_EQ(shown.Cells[row][col].Char, TheScreen().Cells[row][col].Char) << row << col;
        ASSERT_EQ(shown.Cells[row][col].Attr, TheScreen().Cells[row][col].Attr) << row << col;
      }
  }
}
