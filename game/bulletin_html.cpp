#include "game/bulletin_html.h"

#include "platform/screen.h"

namespace {

// The 16 PC colours as a VGA card shows them, in PC order (0 black ... 15 white).
constexpr const char* kVgaPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

constexpr char kPageStart[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>";

// A fixed line height and a monospace font that has the PC's line-drawing characters, so that
// the columns line up as on a BBS terminal.
constexpr char kStyleStart[] =
    "</title>\n"
    "<style>\n"
    "html,body{margin:0;background:#000}\n"
    "pre{margin:0;padding:8px;background:#000;color:#aaaaaa;"
    "font:16px/20px \"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace}\n";

constexpr char kBodyStart[] =
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<pre>";

constexpr char kPageEnd[] =
    "</pre>\n"
    "</body>\n"
    "</html>\n";

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '\'')
      out += "&#39;";
    else if (u < 0x20 || u == 0x7F)
      out += '?';
    else
      out += Cp437ToUtf8(u);
  }
  return out;
}

std::string Title(const std::vector<ScorePiece>& pieces) {
  std::string line;
  for (const ScorePiece& piece : pieces) {
    if (piece.Blank) break;
    line += piece.Text;
    if (piece.LineEnd) break;
  }
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Pieces of one colour on a line share a span; every line closes its spans.
std::string HtmlText(const std::vector<ScorePiece>& pieces) {
  std::string out = kPageStart + Escaped(Title(pieces)) + kStyleStart;
  for (int color = 0; color < 16; ++color)
    out += ".c" + std::to_string(color) + "{color:" + kVgaPalette[color] + "}\n";
  out += kBodyStart;
  int open = -1;
  for (const ScorePiece& piece : pieces) {
    int color = piece.Foreground & 15;
    if (!piece.Blank && !piece.Text.empty() && color != open) {
      if (open >= 0) out += "</span>";
      out += "<span class=\"c" + std::to_string(color) + "\">";
      open = color;
    }
    if (!piece.Blank) out += Escaped(piece.Text);
    if (piece.LineEnd || piece.Blank) {
      if (open >= 0) out += "</span>";
      open = -1;
      out += '\n';
    }
  }
  if (open >= 0) out += "</span>";
  return out + kPageEnd;
}
