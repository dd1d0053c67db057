#include "door/bbs/helpers.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "door_test_util.h"
#include "support/door_fixture.h"

namespace {

TEST(NameCaseTest, CapitalisesAfterBlanksAndHyphensOnly) {
  EXPECT_EQ(NameCase("JEAN-LUC o'NEIL"), "Jean-Luc O'neil");
  EXPECT_EQ(NameCase("john  smith"), "John  Smith");
  EXPECT_EQ(NameCase("2400 BAUD,N,8,1"), "2400 Baud,n,8,1");
  EXPECT_EQ(NameCase("\x9A\x81X"), "\x9A\x81x");  // only A..Z and a..z change
  EXPECT_EQ(NameCase(""), "");
}

TEST(TextHelpersTest, UpperCaseTrimAndFlags) {
  EXPECT_EQ(UpperCase("Jean-Luc o'Neil \x84"), "JEAN-LUC O'NEIL \x84");
  EXPECT_EQ(TrimBlanks("  two words  "), "two words");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(FlagText(1), "X-------");
  EXPECT_EQ(FlagText(5), "X-X-----");
  EXPECT_EQ(FlagText(128), "-------X");
  EXPECT_EQ(AddBackslash("/bbs"), "/bbs/");
  EXPECT_EQ(AddBackslash("/bbs/"), "/bbs/");
  EXPECT_EQ(AddBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(AddBackslash(""), "/");
}

TEST(DropNumberTest, ConvertsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int32_t value;
    int error;
  } cases[] = {
      {"45", 45, 0},
      {"  45", 45, 0},
      {"-12", -12, 0},
      {"+7", 7, 0},
      {"45 ", 0, 3},
      {"4x5", 0, 2},
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"--5", 0, 2},
      {"65536", 65536, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"2147483648", 0, 10},
      {"1.5", 0, 2},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(DropNumber(c.text, &error), c.value) << '"' << c.text << '"';
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
  }
  EXPECT_EQ(DropNumber("100"), 100);
}

class DirHelpersTest : public DoorTest {
 protected:
  TempDir dir;
};

TEST_F(DirHelpersTest, FileExistsIgnoresCase) {
  dir.Write("KABLOPEN.ANS", "x");
  EXPECT_TRUE(FileExists(dir.Path() + "kablopen.ans"));
  EXPECT_TRUE(FileExists(dir.Path() + "KABLOPEN.ANS"));
  EXPECT_FALSE(FileExists(dir.Path() + "KABL.ANS"));
  EXPECT_FALSE(FileExists(""));
}

TEST_F(DirHelpersTest, PathsLongerThanDosOnesAreFoundWhole) {
  std::string deep = dir.Path() + std::string(90, 'd') + "/";
  std::filesystem::create_directory(deep);
  std::ofstream(deep + "KABLOPEN.ANS") << "x";
  EXPECT_TRUE(FileExists(deep + "KABLOPEN.ANS"));
  EXPECT_EQ(CheckDir(deep), deep);
}

TEST_F(DirHelpersTest, CheckDirProvesTheDirectoryAndKeepsTheCurrentOne) {
  std::filesystem::create_directory(dir.Path() + "sem");
  std::string before = std::filesystem::current_path();
  EXPECT_EQ(CheckDir(dir.Path() + "sem"), dir.Path() + "sem/");
  EXPECT_EQ(CheckDir(dir.Path() + "sem/"), dir.Path() + "sem/");
  EXPECT_EQ(CheckDir(dir.Path() + "sem\\"), dir.Path() + "sem/");
  EXPECT_EQ(CheckDir(""), "/");
  EXPECT_EQ(std::string(std::filesystem::current_path()), before);
}

TEST_F(DirHelpersTest, CheckDirOfAMissingDirectoryEndsWithItsMessage) {
  std::string missing = dir.Path() + "nowhere";
  EXPECT_EQ(Run([&] { CheckDir(missing + "/"); }), DirectoryError);
  EXPECT_EQ(Row(1).substr(0, 53), "A Directory Change error has occured trying to locate");
  EXPECT_EQ(Row(2).substr(0, missing.size()), missing);
  EXPECT_EQ(Row(2)[missing.size()], ' ');
}

}  // namespace
