#include "platform/line_telnet.h"

#include <libtelnet.h>

#include "platform/shared_lib.h"

namespace {

// libtelnet, loaded for the first line that speaks telnet: a plain line never maps it (nor the
// zlib it brings).
constexpr char kTelnetLib[] = "libtelnet.so.2";

struct TelnetApi {
  decltype(&::telnet_init) init;
  decltype(&::telnet_free) free;
  decltype(&::telnet_negotiate) negotiate;
  decltype(&::telnet_recv) recv;
  decltype(&::telnet_send) send;
};

bool Load(TelnetApi* api, std::string* error) {
  void* lib = OpenSharedLib(kTelnetLib, error);
  return lib && BindSymbol(lib, "telnet_init", &api->init, error) &&
         BindSymbol(lib, "telnet_free", &api->free, error) &&
         BindSymbol(lib, "telnet_negotiate", &api->negotiate, error) &&
         BindSymbol(lib, "telnet_recv", &api->recv, error) &&
         BindSymbol(lib, "telnet_send", &api->send, error);
}

std::string load_error;

const TelnetApi* Telnet() {
  static TelnetApi api;
  static const bool loaded = Load(&api, &load_error);
  return loaded ? &api : nullptr;
}

// Options we agree to: we echo and suppress go-ahead; binary both ways for the PC characters.
// Everything else (LINEMODE, compression, ...) is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void OnEvent(telnet_t*, telnet_event_t* event, void* user) {
  auto* codec = static_cast<TelnetCodec*>(user);
  if (event->type == TELNET_EV_DATA)
    codec->Data(event->data.buffer, event->data.size);
  else if (event->type == TELNET_EV_SEND)
    codec->Send(event->data.buffer, event->data.size);
  else if (event->type == TELNET_EV_COMPRESS)
    codec->CompressionStarted();
}

}  // namespace

bool TelnetAvailable(std::string* error) {
  if (Telnet()) return true;
  if (error) *error = load_error;
  return false;
}

TelnetCodec::TelnetCodec() : telnet_(Telnet()->init(kOptions, OnEvent, 0, this)) {}

TelnetCodec::~TelnetCodec() {
  if (telnet_) Telnet()->free(telnet_);
}

void TelnetCodec::Start(std::string* wire) {
  wire_ = wire;
  Telnet()->negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  Telnet()->negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  wire_ = nullptr;
}

void TelnetCodec::FromWire(const uint8_t* data, size_t size, std::deque<uint8_t>* text,
                           std::string* wire) {
  text_ = text;
  wire_ = wire;
  // The parser would inflate everything after a compression marker, which we never agreed
  // to: byte by byte, a parser that saw one is replaced before the next byte reaches it.
  for (size_t i = 0; i < size; ++i) {
    Telnet()->recv(telnet_, reinterpret_cast<const char*>(data + i), 1);
    if (compression_started_) {
      compression_started_ = false;
      Telnet()->free(telnet_);
      telnet_ = Telnet()->init(kOptions, OnEvent, 0, this);
    }
  }
  text_ = nullptr;
  wire_ = nullptr;
}

void TelnetCodec::ToWire(uint8_t c, std::string* wire) {
  wire_ = wire;
  char byte = static_cast<char>(c);
  Telnet()->send(telnet_, &byte, 1);
  wire_ = nullptr;
}

void TelnetCodec::Data(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = static_cast<uint8_t>(data[i]);
    bool fold = after_cr_ && (c == '\n' || c == 0);
    after_cr_ = c == '\r';
    if (!fold && text_) text_->push_back(c);
  }
}

void TelnetCodec::Send(const char* data, size_t size) {
  if (wire_) wire_->append(data, size);
}
