// Owns: the room's web server: login, page files, the room's WebSocket.
#include "web/web_server.h"

#include <libwebsockets.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "web/web_access.h"
#include "web/web_room.h"

#ifndef TOCSINET_WEB_PAGES_DIR
#define TOCSINET_WEB_PAGES_DIR "/usr/share/tocsinet/web"
#endif

namespace {

constexpr const char kCookie[] = "tocsinet_session";
// A page's message is a command and a number or a node's name; anything longer is not one.
constexpr std::size_t kLongestMessage = 256;
constexpr const char kProtocol[] = "tocsinet-room";

struct Server {
  WebRoom* room = nullptr;
  WebSessions sessions;
  std::string token;
  std::string pages;
  bool tls = false;
  bool loopbackOnly = false;  // listening on loopback: the Host must name it
  lws_context* context = nullptr;
};
Server gServer;
std::atomic<bool> gStop{false};

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

std::string Header(lws* wsi, lws_token_indexes which) {
  int length = lws_hdr_total_length(wsi, which);
  if (length <= 0 || length > 4096) return "";
  std::string value(static_cast<std::size_t>(length) + 1, '\0');
  if (lws_hdr_copy(wsi, value.data(), length + 1, which) < 0) return "";
  value.resize(static_cast<std::size_t>(length));
  return value;
}

std::string SessionOf(lws* wsi) {
  std::string id = CookieValue(Header(wsi, WSI_TOKEN_HTTP_COOKIE), kCookie);
  return gServer.sessions.Valid(id, Now()) ? id : "";
}

// An HTTP exchange's own state: the body of a page made here, sent when the socket takes it.
struct HttpExchange {
  std::string* body;
};

const char kLoginPage[] =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tocsinet - the sysop's room</title>"
    "</head><body><h1>Tocsinet - the sysop's room</h1><p id=\"login\">%s</p>"
    "<form method=\"get\" action=\"/\"><label>Token <input name=\"token\" type=\"password\" autocomplete=\"off\"></label>"
    " <button>Enter</button></form></body></html>\n";

// The headers every answer carries: nothing of the room is kept by a cache, framed by
// another site, or passed on in a Referer (the address may hold the token).
bool AddCommonHeaders(lws* wsi, unsigned char** p, unsigned char* end) {
  static const struct {
    const char* name;
    const char* value;
  } kHeaders[] = {
      {"cache-control:", "no-store"},
      {"referrer-policy:", "no-referrer"},
      {"x-frame-options:", "DENY"},
      {"x-content-type-options:", "nosniff"},
      {"content-security-policy:", "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"},
  };
  for (const auto& header : kHeaders) {
    if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(header.name),
                                    reinterpret_cast<const unsigned char*>(header.value),
                                    static_cast<int>(std::strlen(header.value)), p, end) != 0) {
      return false;
    }
  }
  return true;
}

// Answers with a page made here; cookie: a Set-Cookie value, location: where to go next.
int Answer(lws* wsi, HttpExchange* exchange, unsigned status, const std::string& body, const std::string& cookie = "",
           const std::string& location = "") {
  unsigned char buffer[LWS_PRE + 2048];
  unsigned char* start = buffer + LWS_PRE;
  unsigned char* p = start;
  unsigned char* end = buffer + sizeof buffer - 1;
  if (lws_add_http_common_headers(wsi, status, "text/html; charset=utf-8", body.size(), &p, end) != 0) return 1;
  if (!AddCommonHeaders(wsi, &p, end)) return 1;
  if (!cookie.empty() &&
      lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("set-cookie:"),
                                  reinterpret_cast<const unsigned char*>(cookie.data()), static_cast<int>(cookie.size()),
                                  &p, end) != 0) {
    return 1;
  }
  if (!location.empty() &&
      lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_LOCATION, reinterpret_cast<const unsigned char*>(location.data()),
                                   static_cast<int>(location.size()), &p, end) != 0) {
    return 1;
  }
  if (lws_finalize_write_http_header(wsi, start, &p, end) != 0) return 1;
  exchange->body = new std::string(body);
  lws_callback_on_writable(wsi);
  return 0;
}

int Login(lws* wsi, HttpExchange* exchange, unsigned status, const char* message) {
  char page[sizeof kLoginPage + 256];
  std::snprintf(page, sizeof page, kLoginPage, message);
  return Answer(wsi, exchange, status, page);
}

int ServeFile(lws* wsi, const std::string& name, const char* type) {
  unsigned char buffer[1024];
  unsigned char* p = buffer;
  unsigned char* end = buffer + sizeof buffer - 1;
  if (!AddCommonHeaders(wsi, &p, end)) return 1;
  std::string path = gServer.pages + "/" + name;
  int served = lws_serve_http_file(wsi, path.c_str(), type, reinterpret_cast<const char*>(buffer),
                                   static_cast<int>(p - buffer));
  if (served < 0 || (served > 0 && lws_http_transaction_completed(wsi))) return -1;
  return 0;
}

int Http(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t length) {
  auto* exchange = static_cast<HttpExchange*>(user);
  switch (reason) {
    case LWS_CALLBACK_HTTP: {
      if (gServer.loopbackOnly && !IsLoopbackHostHeader(Header(wsi, WSI_TOKEN_HOST))) {
        return Answer(wsi, exchange, 421, "<!DOCTYPE html><title>Not here</title><p>Not this server's name.</p>\n");
      }
      std::string path(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), 1024));
      std::string session = SessionOf(wsi);
      char given[256];
      const char* value = lws_get_urlarg_by_name(wsi, "token=", given, sizeof given);
      bool tokenGiven = value != nullptr;
      if (path == "/" && tokenGiven) {
        if (!SameSecret(value, gServer.token)) return Login(wsi, exchange, 403, "That token is not this room's.");
        std::string id = gServer.sessions.Open(Now());
        if (id.empty()) return Login(wsi, exchange, 500, "No session could be made.");
        std::string cookie = std::string(kCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                             std::to_string(WebSessions::kSessionSeconds) + (gServer.tls ? "; Secure" : "");
        // The token leaves the address bar at once: the page is reached by its cookie.
        return Answer(wsi, exchange, 303, "", cookie, "/");
      }
      static const struct {
        const char* path;
        const char* file;
        const char* type;
      } kFiles[] = {
          {"/", "index.html", "text/html; charset=utf-8"},
          {"/room.js", "room.js", "text/javascript; charset=utf-8"},
          {"/room.css", "room.css", "text/css; charset=utf-8"},
          {"/vga8x16.bin", "vga8x16.bin", "application/octet-stream"},
      };
      for (const auto& file : kFiles) {
        if (path != file.path) continue;
        if (session.empty()) return Login(wsi, exchange, 401, "The room needs its token: the address tocsinet-sysop printed.");
        return ServeFile(wsi, file.file, file.type);
      }
      return Answer(wsi, exchange, 404, "<!DOCTYPE html><title>Not here</title><p>Not here.</p>\n");
    }
    case LWS_CALLBACK_HTTP_WRITEABLE: {
      if (exchange == nullptr || exchange->body == nullptr) break;
      std::string body = std::move(*exchange->body);
      delete exchange->body;
      exchange->body = nullptr;
      std::string buffer(LWS_PRE + body.size(), '\0');
      std::memcpy(buffer.data() + LWS_PRE, body.data(), body.size());
      if (lws_write(wsi, reinterpret_cast<unsigned char*>(buffer.data()) + LWS_PRE, body.size(), LWS_WRITE_HTTP_FINAL) !=
          static_cast<int>(body.size())) {
        return 1;
      }
      if (lws_http_transaction_completed(wsi)) return -1;
      return 0;
    }
    case LWS_CALLBACK_CLOSED_HTTP:
      if (exchange != nullptr && exchange->body != nullptr) {
        delete exchange->body;
        exchange->body = nullptr;
      }
      break;
    default:
      break;
  }
  return lws_callback_http_dummy(wsi, reason, user, in, length);
}

// One page's WebSocket.
struct Page {
  std::string* session;
  std::string* attached;  // the node shown, or empty: the table
  std::string* incoming;
  uint64_t tableSeen, screenSeen, eventSeen;
};

void TakeMessage(Page& page, const std::string& message) {
  if (message.rfind("attach ", 0) == 0) {
    *page.attached = message.substr(7);
    page.screenSeen = 0;
  } else if (message == "detach") {
    page.attached->clear();
  } else if (message.rfind("key ", 0) == 0 && !page.attached->empty()) {
    char* end = nullptr;
    unsigned long key = std::strtoul(message.c_str() + 4, &end, 10);
    if (end != nullptr && *end == '\0' && key > 0 && key <= 0xFFFF) gServer.room->SendKey(*page.attached, static_cast<uint16_t>(key));
  }
}

int Room(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t length) {
  auto* page = static_cast<Page*>(user);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
      // Only this program's page, opened with a live session, may talk to the room.
      if (SessionOf(wsi).empty()) return 1;
      if (gServer.loopbackOnly && !IsLoopbackHostHeader(Header(wsi, WSI_TOKEN_HOST))) return 1;
      if (!OriginMatchesHost(Header(wsi, WSI_TOKEN_ORIGIN), Header(wsi, WSI_TOKEN_HOST), gServer.tls)) return 1;
      return 0;
    }
    case LWS_CALLBACK_ESTABLISHED: {
      page->session = new std::string(SessionOf(wsi));
      page->attached = new std::string;
      page->incoming = new std::string;
      page->tableSeen = page->screenSeen = 0;
      page->eventSeen = gServer.room->LastEvent();
      lws_callback_on_writable(wsi);
      lws_set_timer_usecs(wsi, static_cast<lws_usec_t>(60) * LWS_USEC_PER_SEC);
      return 0;
    }
    case LWS_CALLBACK_TIMER:
      // A session's end closes its pages too.
      if (!gServer.sessions.Valid(*page->session, Now())) return -1;
      lws_set_timer_usecs(wsi, static_cast<lws_usec_t>(60) * LWS_USEC_PER_SEC);
      return 0;
    case LWS_CALLBACK_RECEIVE: {
      if (page->incoming->size() + length > kLongestMessage) return -1;  // not this page's
      page->incoming->append(static_cast<const char*>(in), length);
      if (!lws_is_final_fragment(wsi)) return 0;
      std::string message;
      message.swap(*page->incoming);
      TakeMessage(*page, message);
      lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (!gServer.sessions.Valid(*page->session, Now())) return -1;
      std::string json;
      bool sent = gServer.room->EventAfter(page->eventSeen, json) ||
                  gServer.room->TableNewerThan(page->tableSeen, json) ||
                  (!page->attached->empty() && gServer.room->ScreenNewerThan(*page->attached, page->screenSeen, json));
      if (!sent) return 0;
      std::string buffer(LWS_PRE + json.size(), '\0');
      std::memcpy(buffer.data() + LWS_PRE, json.data(), json.size());
      if (lws_write(wsi, reinterpret_cast<unsigned char*>(buffer.data()) + LWS_PRE, json.size(), LWS_WRITE_TEXT) <
          static_cast<int>(json.size())) {
        return -1;
      }
      // One message a turn, as the socket takes them; the next when it can take more.
      lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_CLOSED:
      delete page->session;
      delete page->attached;
      delete page->incoming;
      page->session = page->attached = page->incoming = nullptr;
      return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      if (const lws_protocols* protocol = lws_get_protocol(wsi)) lws_callback_on_writable_all_protocol(lws_get_context(wsi), protocol);
      return 0;
    default:
      return 0;
  }
}

const lws_protocols kProtocols[] = {
    {"http", Http, sizeof(HttpExchange), 0, 0, nullptr, 0},
    {kProtocol, Room, sizeof(Page), 4096, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

bool Readable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tocsinet-sysop: %s\n", message.c_str());
  return 1;
}

}  // namespace

WebSettings WebSettingsFromEnvironment(const std::string& address) {
  WebSettings settings;
  settings.address = address;
  auto get = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value == nullptr ? "" : value);
  };
  settings.tokenFile = get("TOCSINET_WEB_TOKEN_FILE");
  settings.certificate = get("TOCSINET_WEB_CERT");
  settings.key = get("TOCSINET_WEB_KEY");
  settings.pages = get("TOCSINET_WEB_PAGES");
  if (settings.pages.empty()) settings.pages = TOCSINET_WEB_PAGES_DIR;
  return settings;
}

int RunWebRoom(const WebSettings& settings, const std::string& folder) {
  ListenAddress address;
  std::string problem;
  if (!ParseListenAddress(settings.address, address, problem)) return Fail(problem);
  bool tls = !settings.certificate.empty() || !settings.key.empty();
  if (tls && (settings.certificate.empty() || settings.key.empty())) {
    return Fail("TLS needs both TOCSINET_WEB_CERT and TOCSINET_WEB_KEY");
  }
  if (tls && (!Readable(settings.certificate) || !Readable(settings.key))) {
    return Fail("TOCSINET_WEB_CERT (" + settings.certificate + ") and TOCSINET_WEB_KEY (" + settings.key +
                ") must both be readable PEM files");
  }
  if (!tls && !IsLoopbackHost(address.host)) {
    std::string port = std::to_string(address.port == 0 ? 8437 : address.port);
    return Fail(address.host + " is not this machine's loopback, and the room is never served in the clear off it. "
                "Reach it through an ssh tunnel (tocsinet-sysop --web " + port + " here, and ssh -L " + port +
                ":127.0.0.1:" + port + " this host from the sysop's machine), or set TOCSINET_WEB_CERT and TOCSINET_WEB_KEY for TLS");
  }
  if (!Readable(settings.pages + "/index.html")) return Fail("the page's files are not in " + settings.pages);
  std::string token;
  if (!settings.tokenFile.empty()) {
    if (!ReadTokenFile(settings.tokenFile, token, problem)) return Fail(problem);
  } else {
    token = MakeSecret();
    if (token.empty()) return Fail("no random token could be made");
  }

  // The signals are taken by a thread of their own, which stops the server's loop; the
  // others never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  lws_set_log_level(LLL_ERR, nullptr);
  lws_context_creation_info info{};
  info.port = address.port;
  std::string host = address.host == "localhost" ? "127.0.0.1" : address.host;
  info.iface = host.c_str();
  info.protocols = kProtocols;
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  if (host.find(':') != std::string::npos) info.options = 0;
  if (tls) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = settings.certificate.c_str();
    info.ssl_private_key_filepath = settings.key.c_str();
  }
  gServer.token = token;
  gServer.pages = settings.pages;
  gServer.tls = tls;
  gServer.loopbackOnly = IsLoopbackHost(address.host);
  gServer.context = lws_create_context(&info);
  if (gServer.context == nullptr) return Fail("cannot listen on " + settings.address);
  int port = address.port;
  if (lws_vhost* vhost = lws_get_vhost_by_name(gServer.context, "default")) port = lws_get_vhost_listen_port(vhost);

  WebRoom room(folder);
  gServer.room = &room;
  lws_context* context = gServer.context;
  if (!room.Start([context] { lws_cancel_service(context); })) {
    lws_context_destroy(context);
    return Fail("cannot start watching the room");
  }
  std::thread waiter([signals, context] {
    int which = 0;
    sigwait(&signals, &which);
    gStop = true;
    lws_cancel_service(context);
  });

  std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("tocsinet-sysop: the room in a browser for %s at %s://%s:%d/?token=%s\n", folder.c_str(),
              tls ? "https" : "http", shownHost.c_str(), port, token.c_str());
  std::fflush(stdout);
  while (!gStop && lws_service(context, 0) >= 0) {
  }
  room.Stop();
  lws_context_destroy(context);
  if (!gStop) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
