// The telnet layer of the caller's line, fed what a peer sends: the caller's text comes out
// the same however the bytes arrive, our answers are telnet commands only, and any text we
// send reads back unchanged but for its folded line ends.
#include <deque>

#include "fuzz_support.h"
#include "platform/line_telnet.h"

namespace {

struct Decoded {
  std::deque<uint8_t> text;
  std::string wire;
};

Decoded DecodeWhole(const std::string& bytes) {
  Decoded out;
  TelnetCodec codec;
  codec.FromWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out.text,
                 &out.wire);
  return out;
}

Decoded DecodeInPieces(const std::string& bytes, Splitter& split) {
  Decoded out;
  TelnetCodec codec;
  for (size_t at = 0; at < bytes.size();) {
    size_t piece = std::min(split.Next(), bytes.size() - at);
    codec.FromWire(reinterpret_cast<const uint8_t*>(bytes.data() + at), piece, &out.text,
                   &out.wire);
    at += piece;
  }
  return out;
}

// CR LF and CR NUL as CR.
std::deque<uint8_t> FoldLineEnds(const std::string& text) {
  std::deque<uint8_t> folded;
  for (size_t i = 0; i < text.size(); ++i) {
    bool after_cr = i > 0 && text[i - 1] == '\r';
    if (!(after_cr && (text[i] == '\n' || text[i] == '\0')))
      folded.push_back(static_cast<uint8_t>(text[i]));
  }
  return folded;
}

}  // namespace

// Byte 0 seeds the cut points (pieces of 1 to 8 bytes); the rest is the peer's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  Splitter split(input.Byte(), 8);
  std::string peer = input.Rest();

  Decoded whole = DecodeWhole(peer);
  Decoded pieces = DecodeInPieces(peer, split);
  FUZZ_CHECK(whole.text == pieces.text);
  FUZZ_CHECK(whole.wire == pieces.wire);
  FUZZ_CHECK(whole.text.size() <= peer.size());
  FUZZ_CHECK(whole.wire.empty() || static_cast<uint8_t>(whole.wire[0]) == 0xFF);

  // The same bytes sent by the door as text read back whole on the other side, but for the
  // line ends that telnet folds into CR.
  TelnetCodec sender;
  std::string wire;
  for (char c : peer) sender.ToWire(static_cast<uint8_t>(c), &wire);
  Decoded back = DecodeWhole(wire);
  FUZZ_CHECK(back.text == FoldLineEnds(peer));
  FUZZ_CHECK(back.wire.empty());
  return 0;
}
