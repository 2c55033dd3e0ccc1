/*
 * Checks what the page asks of WebRTC, passes it to one shared backend and turns that backend's
 * events into named JSON messages. Handlers that limit the form or size of their arguments do so
 * before calling the backend, so a refused request does not create it. The first command that
 * needs the backend builds it from the stored settings, which is why configure has to come
 * earlier. Creation runs under the state's mutex, while sending on a channel reads a separate
 * atomic pointer and never takes that lock.
 */
#include "commands/voice_rtc.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>

#include "log.h"
#include "shell/shell.h"

namespace app_lib::commands::voice_rtc {
namespace {

namespace rtc = ::app_lib::voice_rtc;
using Value = CommandValue;

auto logger() { return log::target("app_lib::commands::voice_rtc"); }

bool is_stun(const std::string& url) {
  static const std::regex pattern("^stun:[A-Za-z0-9.-]+(:([0-9]{1,5}))?$");
  std::smatch m;
  if (!std::regex_match(url, m, pattern)) return false;
  // The pattern caps the port at five digits, so stoul cannot overflow; 65535 passes, while 70000
  // fits the pattern and is refused here.
  return !m[2].matched || std::stoul(m[2].str()) <= 65535;
}

std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: "é" is two bytes but adds one.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The one set of peers of the program, made on first use.
struct State {
  // Guards the settings, the post function and the making of the backend. Calls on the finished
  // backend run outside it.
  std::mutex mutex;
  Settings settings;
  std::function<void(std::function<void()>)> post;
  EventSink emit;
  std::unique_ptr<rtc::Rtc> rtc;
  // Set once `rtc` is made, for the main loop, which must not wait for the
  // first peer's start-up behind `mutex`.
  std::atomic<rtc::Rtc*> made{nullptr};
};

State& state() {
  static State s;
  return s;
}

// Makes the backend on the first call and returns the same one afterwards. The reference stays
// good after the lock is released because nothing here resets or replaces the pointer once it is
// set.
rtc::Rtc& backend(CommandContext& c) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.rtc) {
    rtc::Options options;
    // These are copies, so a later configure does not reach a backend that already exists.
    options.capture = s.settings.capture;
    options.playback = s.settings.playback;
    options.local_addresses = s.settings.local_addresses;
    shell::App* app = c.app;
    // The fallback captures the application pointer by value, not the command context, because the
    // backend keeps this function after the command has returned. The application must therefore
    // outlive the posting.
    options.post = s.post ? s.post : [app](std::function<void()> work) { app->post(std::move(work)); };
    // Posted work runs on the main loop, where emitting never waits.
    EventSink emit = c.emit;
    // The sink is captured by value for the same reason, and the one from the command that made
    // the backend serves all of its later events.
    options.on_event = [emit](const rtc::Event& event) {
      auto [name, payload] = event_payload(event);
      if (emit) emit(name, std::move(payload));
    };
    s.rtc = rtc::create_rtc(std::move(options));
    // Stored last, so a thread that loads a non-null pointer sees a fully built backend.
    s.made = s.rtc.get();
  }
  return *s.rtc;
}

// Turns a result without data into a command reply: the error passes through, success becomes an
// empty value.
Result<Value> done(Status s) {
  if (!s) return fail(s.error());
  return Value();
}

ArgSpec id(const char* key) { return {key, ArgType::Unsigned}; }
ArgSpec str(const char* key) { return {key, ArgType::String}; }
ArgSpec boolean(const char* key) { return {key, ArgType::Boolean}; }

Result<Value> peer_create(const Args& a, CommandContext& c) {
  auto servers = check_ice_servers(a.any(0));
  if (!servers) return fail(servers.error());
  auto& r = backend(c);
  // Two tasks may ask at once: the count and the creation go together.
  static std::mutex create_mutex;
  // With one peer open, two tasks that both read a count of 1 would each create another and end
  // with three. This lock is separate from the state's, so creating a peer does not hold up
  // commands that only read settings.
  std::lock_guard lock(create_mutex);
  if (r.peer_count() >= kPeerLimit) return fail("OperationError: peer limit reached (2)");
  auto peer = r.create_peer(*servers);
  if (!peer) return fail(peer.error());
  return Value{{"peerId", *peer}};
}

Result<Value> data_channel_create(const Args& a, CommandContext& c) {
  if (auto s = check_label(a.str(1)); !s) return fail(s.error());
  auto channel = backend(c).create_data_channel(a.unsigned_int(0), a.str(1));
  if (!channel) return fail(channel.error());
  return Value{{"channelId", *channel}};
}

Result<Value> microphone_open(const Args& a, CommandContext& c) {
  // The flags go in by position: echo cancellation, noise suppression, gain control, the order in
  // which the command table declares them.
  auto track = backend(c).open_microphone({a.boolean(0), a.boolean(1), a.boolean(2)});
  if (!track) {
    logger()->warn("[voice-rtc] microphone: {}", track.error());
    return fail(track.error());
  }
  return Value{{"trackId", *track}};
}

Result<Value> create_offer(const Args& a, CommandContext& c) {
  auto sdp = backend(c).create_offer(a.unsigned_int(0), kGatherMs);
  if (!sdp) return fail(sdp.error());
  return Value{{"type", "offer"}, {"sdp", *sdp}};
}

Result<Value> set_description(const Args& a, CommandContext& c, bool local) {
  // The page's side is always the one that offers: a local description must be an offer and a
  // remote one an answer, and any other type string is refused.
  const char* expected = local ? "offer" : "answer";
  if (auto s = check_sdp(a.str(1), expected, a.str(2)); !s) return fail(s.error());
  auto& r = backend(c);
  const auto type = local ? rtc::SdpType::Offer : rtc::SdpType::Answer;
  return done(local ? r.set_local_description(a.unsigned_int(0), type, a.str(2))
                    : r.set_remote_description(a.unsigned_int(0), type, a.str(2)));
}

// Runs on the main loop: a message then skips the hop to a pool thread and
// its answer the hop back. It never blocks there: a channel needs a peer, so
// the peers are made already, and the channel only queues the text for
// GStreamer's own threads.
Result<Value> channel_send(const Args& a, CommandContext&) {
  // Counted in bytes, not characters: 65536 bytes pass and 65537 do not.
  if (a.str(1).size() > kMessageLimit) return fail("TypeError: message too large (64 KiB)");
  // Null until some other command has made the backend. Calling backend() here instead could make
  // the main loop wait on the mutex or do the start-up itself.
  rtc::Rtc* r = state().made.load();
  if (!r) return fail("InvalidStateError: no such channel");
  return done(r->send(a.unsigned_int(0), a.str(1)));
}

Result<Value> insert_dtmf(const Args& a, CommandContext& c) {
  if (auto s = check_dtmf(a.str(1), a.integer(2), a.integer(3)); !s) return fail(s.error());
  return done(backend(c).insert_dtmf(a.unsigned_int(0), a.str(1), a.integer(2), a.integer(3)));
}

Result<Value> get_stats(const Args& a, CommandContext& c) {
  auto stats = backend(c).stats(a.unsigned_int(0));
  if (!stats) return fail(stats.error());
  return Value{{"localLevel", stats->local_level},       {"remoteLevel", stats->remote_level},
               {"packetsSent", stats->packets_sent},     {"packetsReceived", stats->packets_received},
               {"packetsLost", stats->packets_lost},     {"jitter", stats->jitter},
               {"roundTripTime", stats->round_trip_time}};
}

}  // namespace

Settings settings_from(const std::string& call_url, const std::string& ice_servers) {
  Settings s;
  // A host is required and only a slash may follow it, so a query directly after the host fails.
  // The match ignores case, and a failed match leaves the address empty.
  static const std::regex https("^https://[^\\s/?#]+(/[^\\s]*)?$", std::regex::icase);
  if (std::regex_match(call_url, https)) s.call_url = call_url;
  std::size_t start = 0;
  // The bound includes the size so that the last entry is handled like the others. For "a,b" start
  // goes 0, 2, 4 and the loop ends; a trailing comma only adds an empty entry, which is_stun
  // refuses.
  while (start <= ice_servers.size()) {
    std::size_t end = ice_servers.find(',', start);
    if (end == std::string::npos) end = ice_servers.size();
    std::string entry = ice_servers.substr(start, end - start);
    const auto first = entry.find_first_not_of(" \t");
    const auto last = entry.find_last_not_of(" \t");
    // A blank entry has no first character to find, and substr would throw on npos, so it becomes
    // an empty string.
    entry = first == std::string::npos ? "" : entry.substr(first, last - first + 1);
    // Entries beyond the limit are dropped quietly, whereas check_ice_servers refuses the whole
    // list.
    if (is_stun(entry) && s.ice_servers.size() < kIceServerLimit) s.ice_servers.push_back(entry);
    start = end + 1;
  }
  return s;
}

Result<std::vector<std::string>> check_ice_servers(const nlohmann::json& servers) {
  const auto invalid = fail("TypeError: invalid ice server");
  // Null counts as an empty list, not as an error.
  if (servers.is_null()) return std::vector<std::string>{};
  if (!servers.is_array() || servers.size() > kIceServerLimit) return invalid;
  std::vector<std::string> urls;
  for (const auto& entry : servers) {
    if (!entry.is_object() || !entry.contains("urls")) return invalid;
    const auto& u = entry["urls"];
    // "urls" may be one string or an array; a single value is wrapped so that both take the same
    // loop.
    std::vector<nlohmann::json> list =
        u.is_array() ? std::vector<nlohmann::json>(u.begin(), u.end()) : std::vector<nlohmann::json>{u};
    if (list.empty()) return invalid;
    for (const auto& url : list) {
      if (!url.is_string() || !is_stun(url.get<std::string>())) return invalid;
      urls.push_back(url.get<std::string>());
    }
  }
  // The earlier check counted entries, but one entry can hold several addresses: two entries of
  // three pass there and fail here with six.
  if (urls.size() > kIceServerLimit) return invalid;
  return urls;
}

Status check_label(const std::string& label) {
  // The limit is in characters, so 64 two-byte letters pass although they take 128 bytes.
  const std::size_t n = code_points(label);
  if (n < 1 || n > kLabelLimit) return fail("TypeError: invalid label");
  return ok_status();
}

Status check_dtmf(const std::string& tones, std::int64_t duration_ms, std::int64_t gap_ms) {
  const auto invalid = fail("TypeError: invalid dtmf");
  // An empty tone string passes, since it contains no character outside the set.
  if (tones.size() > kToneLimit || tones.find_first_not_of("0123456789ABCD#*,") != std::string::npos) return invalid;
  if (duration_ms < 40 || duration_ms > 6000 || gap_ms < 30 || gap_ms > 6000) return invalid;
  return ok_status();
}

Status check_sdp(const std::string& type, const char* expected, const std::string& sdp) {
  // The size is tested before parsing, so an oversized text never reaches the parser.
  if (type != expected || sdp.size() > kSdpLimit || !rtc::sdp_parses(sdp)) return fail("OperationError: invalid sdp");
  return ok_status();
}

std::pair<std::string, nlohmann::json> event_payload(const rtc::Event& event) {
  using Kind = rtc::Event::Kind;
  switch (event.kind) {
    case Kind::ConnectionState:
      return {"rtc:connection-state", {{"peerId", event.peer}, {"state", rtc::state_name(event.state)}}};
    case Kind::Track:
      return {"rtc:track", {{"peerId", event.peer}, {"kind", "audio"}}};
    case Kind::ChannelOpen:
      return {"rtc:channel-open", {{"channelId", event.channel}}};
    case Kind::ChannelMessage:
      return {"rtc:channel-message", {{"channelId", event.channel}, {"data", event.data}}};
    case Kind::ChannelClose:
      return {"rtc:channel-close", {{"channelId", event.channel}}};
  }
  // Reached when no case matches. A new event kind needs its own case above, or the page is told
  // that a channel closed.
  return {"rtc:channel-close", {{"channelId", event.channel}}};
}

void configure(Settings settings, std::function<void(std::function<void()>)> post) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // The call address and server list are read afresh by rtc_settings, so a change to them shows
  // even after the backend is made.
  s.settings = std::move(settings);
  s.post = std::move(post);
}

void close_all() {
  auto& s = state();
  rtc::Rtc* r = nullptr;
  {
    // Held only to read the pointer, so closing the peers does not block other users of the state.
    // No backend is created just to be closed.
    std::lock_guard lock(s.mutex);
    r = s.rtc.get();
  }
  if (!r || (r->peer_count() == 0 && r->track_count() == 0)) return;
  logger()->info("[voice-rtc] the page loads anew: every peer closed, the microphone freed");
  // The backend object itself stays, and later commands go on using it.
  r->close_all();
}

// Handlers read their arguments by index, so the order of the specs in each entry must match the
// indexes its handler uses.
std::vector<CommandDef> command_defs() {
  constexpr auto Task = RunsOn::Task;
  return {
      {"rtc_settings",
       {},
       Task,
       [](const Args&, CommandContext&) -> Result<Value> {
         // Answers from the stored settings alone, without making the backend.
         auto& s = state();
         std::lock_guard lock(s.mutex);
         return Value{{"callUrl", s.settings.call_url}, {"iceServers", s.settings.ice_servers}};
       }},
      {"rtc_peer_create", {{"iceServers", ArgType::Any, true}}, Task, peer_create},
      {"rtc_data_channel_create", {id("peerId"), str("label")}, Task, data_channel_create},
      {"rtc_microphone_open",
       {boolean("echoCancellation"), boolean("noiseSuppression"), boolean("autoGainControl")},
       Task,
       microphone_open},
      {"rtc_peer_add_track",
       {id("peerId"), id("trackId")},
       Task,
       [](const Args& a, CommandContext& c) -> Result<Value> {
         auto added = backend(c).add_track(a.unsigned_int(0), a.unsigned_int(1));
         // an offer made after this carries no audio, so say why
         if (!added)
           logger()->warn("[voice-rtc] peer {}: track {} not added: {}", a.unsigned_int(0), a.unsigned_int(1),
                          added.error());
         return done(std::move(added));
       }},
      {"rtc_track_set_enabled",
       {id("trackId"), boolean("enabled")},
       Task,
       [](const Args& a, CommandContext& c) {
         return done(backend(c).set_track_enabled(a.unsigned_int(0), a.boolean(1)));
       }},
      {"rtc_track_stop",
       {id("trackId")},
       Task,
       [](const Args& a, CommandContext& c) { return done(backend(c).stop_track(a.unsigned_int(0))); }},
      {"rtc_peer_create_offer", {id("peerId")}, Task, create_offer},
      {"rtc_peer_set_local_description",
       {id("peerId"), str("type"), str("sdp")},
       Task,
       [](const Args& a, CommandContext& c) { return set_description(a, c, true); }},
      {"rtc_peer_set_remote_description",
       {id("peerId"), str("type"), str("sdp")},
       Task,
       [](const Args& a, CommandContext& c) { return set_description(a, c, false); }},
      {"rtc_peer_insert_dtmf",
       {id("peerId"), str("tones"), {"duration", ArgType::Integer}, {"interToneGap", ArgType::Integer}},
       Task,
       insert_dtmf},
      {"rtc_data_channel_send", {id("channelId"), str("data")}, RunsOn::MainThread, channel_send},
      {"rtc_data_channel_close",
       {id("channelId")},
       Task,
       [](const Args& a, CommandContext& c) { return done(backend(c).close_channel(a.unsigned_int(0))); }},
      {"rtc_peer_get_stats", {id("peerId")}, Task, get_stats},
      {"rtc_peer_close",
       {id("peerId")},
       Task,
       [](const Args& a, CommandContext& c) { return done(backend(c).close_peer(a.unsigned_int(0))); }},
  };
}

}  // namespace app_lib::commands::voice_rtc
