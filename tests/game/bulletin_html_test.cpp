#include "game/bulletin_html.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "game/bulletins.h"
#include "game/format.h"
#include "game_fixture.h"
#include "platform/screen.h"

namespace {

// One character cell as it shows: its character (UTF-8) and its PC colour.
struct Cell {
  std::string Text;
  int Color = -1;
  bool operator==(const Cell&) const = default;
};
using Grid = std::vector<std::vector<Cell>>;

// The 16-colour VGA palette, PC colour order.
const char* const kVga[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                              "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                              "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The ANSI bulletin as a terminal shows it: PC characters as their look-alikes, the colour each
// SGR sequence of the door's (reset, intensity, foreground, background) leaves.
Grid AnsiGrid(const std::string& ansi) {
  static const int kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Grid grid(1);
  int color = 7;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\x1b') {
      size_t end = ansi.find('m', i);
      std::string params = ansi.substr(i + 2, end - i - 2) + ";";
      int bright = 0, base = color & 7;
      for (size_t at = 0, next; (next = params.find(';', at)) != std::string::npos; at = next + 1) {
        int p = std::stoi(params.substr(at, next - at));
        if (p == 0) bright = 0, base = 7;
        if (p == 1) bright = 8;
        if (p >= 30 && p <= 37) base = kPcColor[p - 30];
      }
      color = bright + base;
      i = end;
    } else if (ansi[i] == '\n') {
      grid.emplace_back();
    } else if (ansi[i] != '\r') {
      grid.back().push_back({Cp437ToUtf8(static_cast<unsigned char>(ansi[i])), color});
    }
  }
  return grid;
}

std::string Decoded(const std::string& entity) {
  static const std::map<std::string, std::string> kEntities = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"#39", "'"}};
  auto found = kEntities.find(entity);
  return found == kEntities.end() ? "&" + entity + ";" : found->second;
}

// The page's block as it shows, read as a browser reads it: only spans of one of the page's
// colour classes in the block, character references decoded, each character a cell. A tag
// or reference the page should not hold fails the test.
Grid PageGrid(const std::string& page) {
  std::map<std::string, int> classes;
  for (int c = 0; c < 16; ++c) {
    std::string rule = ".c" + std::to_string(c) + "{color:" + kVga[c] + "}";
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
    classes["c" + std::to_string(c)] = c;
  }
  size_t start = page.find("<pre>") + 5, end = page.find("</pre>");
  EXPECT_EQ(page.find("<pre", start), std::string::npos);
  std::string block = page.substr(start, end - start);
  Grid grid(1);
  std::vector<int> colors = {7};
  for (size_t i = 0; i < block.size();) {
    if (block.compare(i, 13, "<span class=\"") == 0) {
      size_t close = block.find("\">", i);
      std::string name = block.substr(i + 13, close - i - 13);
      EXPECT_TRUE(classes.count(name)) << name;
      colors.push_back(classes[name]);
      i = close + 2;
    } else if (block.compare(i, 7, "</span>") == 0) {
      EXPECT_GT(colors.size(), 1u) << "a span closed that was never opened";
      if (colors.size() > 1) colors.pop_back();
      i += 7;
    } else if (block[i] == '<' || block[i] == '>' || block[i] == '"') {
      ADD_FAILURE() << "markup in the text: " << block.substr(i, 40);
      ++i;
    } else if (block[i] == '&') {
      size_t semi = block.find(';', i);
      grid.back().push_back({Decoded(block.substr(i + 1, semi - i - 1)), colors.back()});
      i = semi + 1;
    } else if (block[i] == '\n') {
      grid.emplace_back();
      ++i;
    } else {
      size_t n = Utf8Length(static_cast<unsigned char>(block[i]));
      grid.back().push_back({block.substr(i, n), colors.back()});
      i += n;
    }
  }
  EXPECT_EQ(colors.size(), 1u) << "a span left open";
  return grid;
}

// A blank shows only its background, black in both: its colour does not show.
Grid AsSeen(Grid grid) {
  for (auto& row : grid)
    for (Cell& cell : row)
      if (cell.Text == " ") cell.Color = -1;
  return grid;
}

std::vector<ScorePiece> ListOf(const std::vector<PlayerRecord>& players) {
  return ScoreListPieces(players, false);
}

PlayerRecord Named(const std::string& name, int32_t score, const std::string& date = "02-28-93") {
  PlayerRecord record;
  record.Name = name;
  record.Score = score;
  record.LastPlayed = date;
  return record;
}

}  // namespace

// The page shows the ANSI bulletin cell for cell: the same characters (PC characters as their
// look-alikes) in the same PC colours, line for line.
TEST(BulletinHtml, ShowsTheAnsiBulletinCellForCell) {
  std::vector<PlayerRecord> players = {Named("ANN", 900, "02-27-93"),
                                       Named("Z\x89\x45 \xC4\xDB\xB0\xAB\xE1", 300),
                                       Named(std::string(35, 'W'), 2147483647)};
  std::vector<ScorePiece> pieces = ListOf(players);
  Grid page = PageGrid(HtmlText(pieces));
  Grid ansi = AnsiGrid(AnsiBulletin(players));
  ansi.pop_back();  // the ANSI bulletin's colour reset after the last line end
  EXPECT_EQ(AsSeen(page.back().empty() ? Grid(page.begin(), page.end() - 1) : page), AsSeen(ansi));
  ASSERT_GT(page.size(), 5u);
  std::string shown;
  for (size_t n = 0; n < 10 && n < page[5].size(); ++n) shown += page[5][n].Text;
  EXPECT_EQ(shown, " ZëE ─█░½ß");
  EXPECT_EQ(page[0][26], (Cell{"K", 14}));
  EXPECT_EQ(page[2][1], (Cell{"P", 13}));
  EXPECT_EQ(page[3][0], (Cell{"-", 15}));
  EXPECT_EQ(page[4][1], (Cell{"A", 11}));
  EXPECT_EQ(page[4][47], (Cell{"0", 12}));
  EXPECT_EQ(page[4][56], (Cell{"0", 14}));
}

// Hostile names reach the page as text only: markup, references and quotes escaped, control
// characters as "?" (a list that still holds them shows them so), PC characters as UTF-8.
TEST(BulletinHtml, HostileNamesStayText) {
  struct Case {
    std::string Name;
    std::string Shown;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"A&B &amp; &#60;", "A&amp;B &amp;amp; &amp;#60;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"it's", "it&#39;s"},
      {std::string("NUL\0BEL\x07"
                   "ESC\x1b[2J"
                   "DEL\x7f"
                   "CR\rLF\n",
                   25),
       "NUL?BEL?ESC?[2JDEL?CR?LF?"},
      {"\x80\x9b\xC9\xCD\xBB\xE3\xFE\xFF", "Ç¢╔═╗π■\u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    std::vector<ScorePiece> pieces = {{14, " " + c.Name + " ", true}, {11, c.Name, true}};
    std::string page = HtmlText(pieces);
    std::string expected_title = c.Shown;
    EXPECT_NE(page.find("<title>" + expected_title + "</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<span class=\"c11\">" + c.Shown + "</span>\n"), std::string::npos) << page;
    EXPECT_EQ(Count(page, "<script"), 0);
    EXPECT_EQ(Count(page, "<img"), 0);
    for (char ch : page) {
      auto u = static_cast<unsigned char>(ch);
      EXPECT_TRUE(u >= 0x20 || ch == '\n') << "control byte " << int{u};
      EXPECT_NE(u, 0x7F);
    }
  }
}

// A whole document a browser takes in standards mode: its character set before anything that
// needs it, the title, one block in the page's style, no script anywhere.
TEST(BulletinHtml, ValidStructure) {
  std::string page = HtmlText(ListOf({Named("ANN", 900)}));
  const char* const in_order[] = {"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n",
                                  "<meta charset=\"utf-8\">\n",
                                  "<title>Kabloom Top 20 Scores</title>\n",
                                  "<style>\n",
                                  "</style>\n</head>\n<body>\n<pre>",
                                  "</pre>\n</body>\n</html>\n"};
  size_t at = 0;
  for (const char* part : in_order) {
    size_t found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " in order in\n" << page;
    at = found + std::string(part).size();
  }
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(at, page.size());
  EXPECT_LT(page.find("<meta charset=\"utf-8\">"), 1024u);  // within the first 1024 bytes
  EXPECT_EQ(Count(page, "<span"), Count(page, "</span>"));
  for (const char* absent : {"<script", "javascript:",
                             "on"
                             "load",
                             "<link", "@import", "url("})
    EXPECT_EQ(Count(page, absent), 0) << absent;

  // An empty list still has its heading lines; no list at all is a page with no title.
  EXPECT_NE(HtmlText(ListOf({})).find("<title>Kabloom Top 20 Scores</title>"), std::string::npos);
  EXPECT_NE(HtmlText({}).find("<title></title>"), std::string::npos);
}

class BulletinHtmlFileTest : public GameTest {
 protected:
  ino_t Inode(const std::string& name) const {
    struct stat st {};
    return stat(FilePath(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

// The page is written beside the other two bulletins, aside then renamed, and only when the
// list changed.
TEST_F(BulletinHtmlFileTest, WrittenBesideTheOtherBulletins) {
  WriteBytes("KABLOOM.DTE", std::string("\x02\0", 2));
  WritePlayers({Player("ANN", 900, "02-27-93"), Player("B<B>", 50)});
  EXPECT_EQ(Run(WriteBulletins), 0);
  std::vector<PlayerRecord> listed = {Player("ANN", 900, "02-27-93"), Player("B<B>", 50)};
  EXPECT_EQ(ReadBytes("KABLBULL.HTM"), HtmlText(ScoreListPieces(listed, false)));
  EXPECT_FALSE(Exists("KABLBULL.HT$"));
  ino_t page = Inode("KABLBULL.HTM");

  EXPECT_EQ(Run(WriteBulletins), 0);
  EXPECT_EQ(Inode("KABLBULL.HTM"), page);

  WritePlayers({Player("ANN", 900, "02-27-93"), Player("B<B>", 1000)});
  EXPECT_EQ(Run(WriteBulletins), 0);
  EXPECT_NE(Inode("KABLBULL.HTM"), page);
  std::string html = ReadBytes("KABLBULL.HTM");
  EXPECT_LT(html.find("B&lt;B&gt;"), html.find("ANN")) << html;
}
