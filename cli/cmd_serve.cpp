/*
** caradel serve: the voice over HTTP. The page of cli/web/, speech as
** WAV, FLAC or Ogg Vorbis (our own API, an OpenAI-style one and a
** MaryTTS-style one) or as JSON with the WAV and its timings, the analysis
** as JSON, and the server's health. HTTP threads read and check requests;
** the speaking and analysing runs on the workers of serve_pool.h, each with
** an engine of its own.
**
** This is the program caradel-serve: HTTP brings in libraries (TLS among
** them) whose loading would slow every other command's start-up, so
** caradel itself hands serve over to it (serve_exec.cpp).
*/
#include <errno.h>
#include <fcntl.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/analysis_json.h"
#include "cli/commands.h"
#include "cli/serve_pool.h"
#include "cli/serve_web.h"

/* kServeUsage is in serve_usage.cpp, which caradel shares. */

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 5080;
  std::size_t workers = 4, queue = 16, max_text = 5000;
  double timeout = 30;
};

int parse_serve(const Args &args, ServeOptions *o) {
  double port = o->port, workers = static_cast<double>(o->workers), queue = static_cast<double>(o->queue),
         max_text = static_cast<double>(o->max_text);
  struct Number {
    const char *name;
    double lo, hi;
    bool whole;
    double *value;
  } const numbers[] = {{"--port", 0, 65535, true, &port},
                       {"--workers", 1, 256, true, &workers},
                       {"--queue", 0, 10000, true, &queue},
                       {"--max-text", 1, 1e8, true, &max_text},
                       {"--timeout", 0.001, 86400, false, &o->timeout}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--host") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return fail("--host needs a HOST", kExitUsage);
      o->host = args[++i];
      continue;
    }
    const Number *n = nullptr;
    for (const Number &c : numbers)
      if (a == c.name) n = &c;
    if (n == nullptr) return fail("unknown argument " + a + " (see caradel serve --help)", kExitUsage);
    double v = 0;
    if (i + 1 >= args.size() || !option_number(args[i + 1], n->lo, n->hi, &v) ||
        (n->whole && v != static_cast<double>(static_cast<long>(v)))) {
      char range[96];
      std::snprintf(range, sizeof range, " needs %s from %g to %g", n->whole ? "a whole number" : "a number", n->lo,
                    n->hi);
      return fail(a + range + (i + 1 < args.size() ? ", not '" + args[i + 1] + "'" : ""), kExitUsage);
    }
    *n->value = v;
    ++i;
  }
  o->port = static_cast<int>(port);
  o->workers = static_cast<std::size_t>(workers);
  o->queue = static_cast<std::size_t>(queue);
  o->max_text = static_cast<std::size_t>(max_text);
  return kExitOk;
}

/* JSON text that never throws: bytes that are not UTF-8 become U+FFFD. */
std::string json_text(const nlohmann::ordered_json &j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void send_error(httplib::Response &res, int status, const std::string &message) {
  res.status = status;
  res.set_content(json_text({{"error", message}}), "application/json");
}

/* A request checked and read, ready for a worker. */
struct Speech {
  EngineText text;
  EngineSayOptions options;
  EngineAudioFormat format = EngineAudioFormat::kWav;
  bool json = false; /* the WAV in base64 with its timings, as JSON */
  /* The request's own words (its "lexicon"), for it alone. */
  std::vector<std::pair<std::string, std::string>> lexicon;
  EngineAlphabet lexicon_alphabet = EngineAlphabet::kXkavro;
};

/* A request's "lexicon": at most so many words, each and its
** pronunciation at most so long (bytes). */
constexpr std::size_t kMaxLexiconEntries = 100, kMaxLexiconWord = 64, kMaxLexiconPron = 512;

/* RFC 4648 base64, padded. */
std::string base64(const std::string &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += n > 1 ? digits[v >> 6 & 63] : '=';
    out += n > 2 ? digits[v & 63] : '=';
  }
  return out;
}

/* The limits and the pool the handlers share. */
class Server {
 public:
  Server(const ServeOptions &o, ServePool *pool) : o_(o), pool_(pool) {}

  /* Reads the UTF-8 text as the voice's: 413 past the limit, 400 for
  ** malformed markup or text. Returns true, or false with res set. */
  bool read_text(const std::string &utf8, EngineMarkup markup, EngineText *text, httplib::Response &res) const {
    if (utf8.size() > o_.max_text) {
      send_error(res, 413,
                 "the text is " + std::to_string(utf8.size()) + " bytes, more than the limit of " +
                     std::to_string(o_.max_text) + " (--max-text)");
      return false;
    }
    EngineTextOptions options;
    options.markup = markup;
    std::string error, notes;
    if (!engine_read_text(utf8, options, text, &error, &notes)) {
      send_error(res, 400, error);
      return false;
    }
    return true;
  }

  /* Runs the work on a worker and answers with what it made, or with why
  ** it could not. */
  void answer(const ServeJob::Run &run, Clock::time_point since, httplib::Response &res) {
    ServeReply reply;
    switch (pool_->run(run, since, std::chrono::duration<double>(o_.timeout), &reply)) {
      case ServePool::Outcome::kFull:
        res.set_header("Retry-After", "1");
        send_error(res, 503,
                   "the server is busy: " + std::to_string(pool_->workers()) + " workers and " +
                       std::to_string(o_.queue) + " waiting requests (--workers, --queue)");
        return;
      case ServePool::Outcome::kStopping:
        send_error(res, 503, "the server is stopping");
        return;
      case ServePool::Outcome::kTimedOut: {
        char limit[64];
        std::snprintf(limit, sizeof limit, "the request took more than %g seconds (--timeout)", o_.timeout);
        send_error(res, 504, limit);
        return;
      }
      case ServePool::Outcome::kDone:
        break;
    }
    if (reply.status != 200) {
      send_error(res, reply.status, reply.body);
      return;
    }
    if (reply.duration >= 0) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", reply.duration);
      res.set_header("X-Caradel-Duration", seconds);
    }
    res.status = 200;
    res.body = std::move(reply.body); /* what set_content does, without a copy */
    res.set_header("Content-Type", reply.content_type);
  }

  /* Speaks on a worker and answers with the audio file. */
  void say(std::shared_ptr<Speech> speech, Clock::time_point since, httplib::Response &res) {
    answer(
        [speech](Engine *engine, const std::function<bool()> &abandoned) {
          const int rate = engine_voice_sample_rate(engine);
          ServeReply reply;
          std::string error;
          /* The request's words go when it is done, whatever its end. */
          struct Forget {
            Engine *engine;
            ~Forget() {
              if (engine != nullptr) engine_clear_user_lexicon(engine);
            }
          } forget{speech->lexicon.empty() ? nullptr : engine};
          if (!speech->lexicon.empty() &&
              !engine_add_lexicon(engine, speech->lexicon, speech->lexicon_alphabet, "lexicon", &error))
            return ServeReply{400, "application/json", error, -1};
          if (!engine_check_text(engine, speech->text, &error)) return ServeReply{400, "application/json", error, -1};
          std::unique_ptr<EngineOutput> out = engine_audio_memory(speech->format, rate, &reply.body, &error);
          if (out == nullptr) return ServeReply{500, "application/json", error, -1};
          /* The document caradel say --timings writes, from the one writer. */
          std::string document;
          std::unique_ptr<EngineOutput> timings;
          if (speech->json) timings = engine_timings_memory(rate, &document);
          /* Passes the audio on and stops the speech once nobody waits. */
          struct Sink : EngineSink {
            EngineOutput *out;
            const std::function<bool()> &abandoned;
            std::uint64_t samples = 0;
            Sink(EngineOutput *o, const std::function<bool()> &a) : out(o), abandoned(a) {}
            bool audio(const std::int16_t *s, std::size_t n) override {
              if (abandoned() || !out->audio(s, n)) return false;
              samples += n;
              return true;
            }
          } sink(out.get(), abandoned);
          EngineTee tee(&sink, timings.get());
          if (!engine_say(engine, speech->text, speech->options, &tee, &error) || !out->finish(&error) ||
              (timings != nullptr && !timings->finish(&error)))
            return ServeReply{500, "application/json", error, -1};
          reply.duration = static_cast<double>(sink.samples) / rate;
          if (speech->json) {
            nlohmann::ordered_json doc = {{"format", "wav"},
                                          {"sample_rate", rate},
                                          {"duration", reply.duration},
                                          {"audio", base64(reply.body)},
                                          {"timings", nlohmann::ordered_json::parse(document)}};
            reply.body = json_text(doc);
            reply.content_type = "application/json";
            return reply;
          }
          static const char *const types[] = {"audio/wav", "audio/flac", "audio/ogg"};
          reply.content_type = types[static_cast<int>(speech->format)];
          return reply;
        },
        since, res);
  }

  void analyse(std::shared_ptr<EngineText> text, Clock::time_point since, httplib::Response &res) {
    answer(
        [text](Engine *engine, const std::function<bool()> &abandoned) {
          if (std::string error; !engine_check_text(engine, *text, &error))
            return ServeReply{400, "application/json", error, -1};
          nlohmann::ordered_json phrases = nlohmann::ordered_json::array(), segments = nlohmann::ordered_json::array();
          engine_analyse_each(engine, *text, [&](const EngineAnalysis &sentence) {
            for (const EnginePhrase &p : sentence.phrases) phrases.push_back(analysis_phrase_json(p));
            for (const EngineSegment &s : sentence.segments) segments.push_back(analysis_segment_json(s));
            return !abandoned();
          });
          nlohmann::ordered_json doc = {{"phrases", std::move(phrases)}, {"segments", std::move(segments)}};
          return ServeReply{200, "application/json",
                            doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n", -1};
        },
        since, res);
  }

 private:
  ServeOptions o_;
  ServePool *pool_;
};

/* A number field of a JSON body in [lo, hi], when present. Returns true,
** or false with the 400 set. */
bool json_number(const Json &body, const char *key, double lo, double hi, double *value, httplib::Response &res) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi)) {
    char range[64];
    std::snprintf(range, sizeof range, " must be a number from %g to %g", lo, hi);
    send_error(res, 400, std::string("\"") + key + "\"" + range);
    return false;
  }
  *value = it->get<double>();
  return true;
}

/* A string field: true with *value set (when present), else the 400. */
bool json_string(const Json &body, const char *key, bool required, std::string *value, httplib::Response &res) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    if (required) send_error(res, 400, std::string("the body needs \"") + key + "\", a string");
    return !required;
  }
  if (!it->is_string()) {
    send_error(res, 400, std::string("\"") + key + "\" must be a string");
    return false;
  }
  *value = it->get<std::string>();
  return true;
}

/* The body as a JSON object, or false with the 400 set. */
bool json_body(const httplib::Request &req, Json *body, httplib::Response &res) {
  try {
    *body = Json::parse(req.body);
  } catch (const Json::exception &e) { /* malformed, or a number past a double's range */
    std::string why = e.what();
    if (std::size_t at = why.find("] "); at != std::string::npos) why.erase(0, at + 2);
    send_error(res, 400, "the body is not JSON: " + why);
    return false;
  }
  if (!body->is_object()) {
    send_error(res, 400, "the body must be a JSON object");
    return false;
  }
  return true;
}

/* The body's "lexicon" (an object word -> pronunciation) and
** "lexicon_alphabet" into *speech, or false with the 400 or 413 set. */
bool json_lexicon(const Json &body, Speech *speech, httplib::Response &res) {
  auto refuse = [&res](int status, const std::string &message) {
    send_error(res, status, message);
    return false;
  };
  std::string alphabet = "x-kavro";
  if (!json_string(body, "lexicon_alphabet", false, &alphabet, res)) return false;
  if (alphabet == "x-sampa")
    speech->lexicon_alphabet = EngineAlphabet::kXsampa;
  else if (alphabet != "x-kavro")
    return refuse(400, "unknown lexicon_alphabet \"" + alphabet + "\" (x-kavro or x-sampa)");
  auto it = body.find("lexicon");
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_object())
    return refuse(400, "\"lexicon\" must be an object of word: pronunciation");
  if (it->size() > kMaxLexiconEntries)
    return refuse(413, "the lexicon has " + std::to_string(it->size()) + " words, more than the limit of " +
                          std::to_string(kMaxLexiconEntries));
  for (const auto &[word, pron] : it->items()) {
    if (!pron.is_string())
      return refuse(400, "the lexicon's \"" + word + "\" must be a string of phones");
    const std::string &p = pron.get_ref<const std::string &>();
    if (word.size() > kMaxLexiconWord || p.size() > kMaxLexiconPron)
      return refuse(413, "the lexicon's words may be " + std::to_string(kMaxLexiconWord) +
                            " bytes and their pronunciations " + std::to_string(kMaxLexiconPron) +
                            " bytes at most");
    speech->lexicon.emplace_back(word, p);
  }
  return true;
}

bool audio_format(const std::string &name, EngineAudioFormat *format) {
  if (name == "wav")
    *format = EngineAudioFormat::kWav;
  else if (name == "flac")
    *format = EngineAudioFormat::kFlac;
  else if (name == "ogg")
    *format = EngineAudioFormat::kOggVorbis;
  else
    return false;
  return true;
}

void post_say(Server &server, const httplib::Request &req, httplib::Response &res) {
  const Clock::time_point since = Clock::now();
  Json body;
  std::string text, format = "wav";
  if (!json_body(req, &body, res) || !json_string(body, "text", true, &text, res) ||
      !json_string(body, "format", false, &format, res))
    return;
  auto speech = std::make_shared<Speech>();
  speech->json = format == "json";
  if (!speech->json && !audio_format(format, &speech->format))
    return send_error(res, 400, "unknown format \"" + format + "\" (wav, flac, ogg or json)");
  EngineMarkup markup = EngineMarkup::kDetect;
  if (auto it = body.find("ssml"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return send_error(res, 400, "\"ssml\" must be true or false");
    markup = it->get<bool>() ? EngineMarkup::kSsml : EngineMarkup::kPlain;
  }
  EngineSayOptions &o = speech->options;
  if (!json_number(body, "rate", 0.25, 4, &o.rate, res) || !json_number(body, "pitch", -12, 12, &o.pitch, res) ||
      !json_number(body, "volume", 0, 4, &o.volume, res))
    return;
  if (!json_lexicon(body, speech.get(), res) || !server.read_text(text, markup, &speech->text, res)) return;
  server.say(speech, since, res);
}

void post_openai(Server &server, const httplib::Request &req, httplib::Response &res) {
  const Clock::time_point since = Clock::now();
  Json body;
  std::string input, voice, format = "wav";
  if (!json_body(req, &body, res) || !json_string(body, "input", true, &input, res) ||
      !json_string(body, "voice", false, &voice, res) || !json_string(body, "response_format", false, &format, res))
    return;
  auto speech = std::make_shared<Speech>();
  if (format != "wav" && format != "flac")
    return send_error(res, 400, "response_format \"" + format + "\" is not supported (wav or flac)");
  audio_format(format, &speech->format);
  if (!json_number(body, "speed", 0.25, 4, &speech->options.rate, res)) return;
  if (!server.read_text(input, EngineMarkup::kDetect, &speech->text, res)) return;
  server.say(speech, since, res);
}

void mary_process(Server &server, const httplib::Request &req, httplib::Response &res) {
  const Clock::time_point since = Clock::now();
  auto param = [&req](const char *key, const char *otherwise) {
    return req.has_param(key) ? req.get_param_value(key) : std::string(otherwise);
  };
  if (!req.has_param("INPUT_TEXT")) return send_error(res, 400, "INPUT_TEXT is missing");
  const std::string type = param("INPUT_TYPE", "TEXT"), output = param("OUTPUT_TYPE", "AUDIO"),
                    audio = param("AUDIO", "WAVE_FILE"), locale = param("LOCALE", "cy");
  if (locale != "cy" && locale.rfind("cy_", 0) != 0 && locale.rfind("cy-", 0) != 0)
    return send_error(res, 400, "LOCALE \"" + locale + "\" is not spoken here: the voice speaks Welsh (cy)");
  if (type != "TEXT" && type != "SSML")
    return send_error(res, 400, "INPUT_TYPE must be TEXT or SSML, not \"" + type + "\"");
  if (output != "AUDIO") return send_error(res, 400, "OUTPUT_TYPE must be AUDIO, not \"" + output + "\"");
  if (audio != "WAVE_FILE" && audio != "WAVE")
    return send_error(res, 400, "AUDIO must be WAVE_FILE, not \"" + audio + "\"");
  auto speech = std::make_shared<Speech>();
  if (!server.read_text(req.get_param_value("INPUT_TEXT"), type == "SSML" ? EngineMarkup::kSsml : EngineMarkup::kPlain,
                        &speech->text, res))
    return;
  server.say(speech, since, res);
}

void get_analyse(Server &server, const httplib::Request &req, httplib::Response &res) {
  const Clock::time_point since = Clock::now();
  if (!req.has_param("text")) return send_error(res, 400, "the query needs text=...");
  EngineMarkup markup = EngineMarkup::kDetect;
  if (req.has_param("ssml")) {
    const std::string v = req.get_param_value("ssml");
    if (v == "1" || v == "true")
      markup = EngineMarkup::kSsml;
    else if (v == "0" || v == "false")
      markup = EngineMarkup::kPlain;
    else
      return send_error(res, 400, "ssml must be 0 or 1, not \"" + v + "\"");
  }
  auto text = std::make_shared<EngineText>();
  if (!server.read_text(req.get_param_value("text"), markup, text.get(), res)) return;
  server.analyse(text, since, res);
}

const char *web_type(const std::string &name) {
  auto ends = [&name](const char *ext) {
    const std::string e = ext;
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

/* The paths served and the methods each takes; another method is 405. */
struct Route {
  std::string path;
  const char *allow; /* for the Allow header */
};

std::vector<Route> routes() {
  std::vector<Route> r = {{"/", "GET, HEAD"},
                          {"/api/say", "POST"},
                          {"/api/analyse", "GET, HEAD"},
                          {"/v1/audio/speech", "POST"},
                          {"/process", "GET, HEAD, POST"},
                          {"/healthz", "GET, HEAD"}};
  for (std::size_t i = 0; i < kWebFileCount; ++i) r.push_back({std::string("/") + kWebFiles[i].name, "GET, HEAD"});
  return r;
}

/* When the request's handler started, for the log line: set before
** routing, on the thread that answers the request. */
thread_local Clock::time_point request_start;
thread_local bool request_started = false;

/* SIGINT and SIGTERM: the handler only writes a byte down this pipe, and
** the thread that reads it stops the server. The signals are blocked in
** every thread of ours but that one, and a thread that is not ours (a
** library's) runs the handler too instead of dying. */
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] ssize_t n = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

/* Waits for the stop pipe's first byte. */
void wait_for_stop() {
  char byte;
  while (::read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int cmd_serve(const CliOptions &opts, const Args &args) {
  ServeOptions o;
  if (int status = parse_serve(args, &o); status != kExitOk) return status;

  if (::pipe2(stop_pipe, O_CLOEXEC) != 0)
    return fail(std::string("cannot make a pipe: ") + std::strerror(errno), kExitFailure);
  /* Blocked before any thread starts, so that every thread inherits it. */
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  ServePool pool;
  if (!pool.start(opts, o.workers, o.queue)) return kExitFailure;
  Server server(o, &pool);
  httplib::Server http;
  /* Enough HTTP threads for every request the pool may hold, and some to
  ** answer the rest (503, the page, the health) at once. */
  const std::size_t http_threads = o.workers + o.queue + 8;
  http.new_task_queue = [http_threads] { return new httplib::ThreadPool(http_threads); };
  /* A JSON text is at most six bytes for each of the text's, and a form's
  ** escape three; the text itself is checked against the limit later. */
  http.set_payload_max_length(o.max_text * 6 + 4096);

  /* The library's default also sets SO_REUSEPORT, which would let a
  ** second server share the port unnoticed: address reuse only, so that a
  ** restart need not wait out the old connections. */
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  const std::vector<Route> table = routes();
  http.set_pre_routing_handler([&table](const httplib::Request &req, httplib::Response &res) {
    request_start = Clock::now();
    request_started = true;
    for (const Route &r : table) {
      if (req.path != r.path) continue;
      const std::string allow = r.allow;
      const std::string method = req.method == "HEAD" ? "GET" : req.method;
      if ((", " + allow + ",").find(", " + method + ",") != std::string::npos)
        return httplib::Server::HandlerResponse::Unhandled;
      res.set_header("Allow", allow);
      send_error(res, 405, req.method + " is not allowed on " + r.path + " (" + allow + ")");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  /* The library's own errors (404, 413 of the body, 400 of bad HTTP) as
  ** JSON too; answers that carry their own are left. */
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message;
    switch (res.status) {
      case 404:
        message = "no such path: " + req.path;
        break;
      case 413:
        message = "the request body is too long (--max-text)";
        break;
      case 414:
        message = "the request line is too long";
        break;
      case 400:
        message = "a malformed HTTP request";
        break;
      default:
        message = "HTTP status " + std::to_string(res.status);
        break;
    }
    send_error(res, res.status, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
    std::string why = "internal error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception &e) {
      why += std::string(": ") + e.what();
    } catch (...) {
    }
    send_error(res, 500, why);
  });
  http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
    const long ms =
        request_started
            ? static_cast<long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request_start).count())
            : 0;
    request_started = false;
    std::fprintf(stderr, "caradel: %s %s %d %zu bytes %ld ms\n", printable(req.method).c_str(),
                 printable(req.path).c_str(), res.status, res.body.size(), ms);
  });

  for (std::size_t i = 0; i < kWebFileCount; ++i) {
    const WebFile &f = kWebFiles[i];
    const std::string name = f.name;
    auto serve_file = [&f, name](const httplib::Request &, httplib::Response &res) {
      res.set_content(f.data, f.size, web_type(name));
    };
    http.Get("/" + name, serve_file);
    if (name == "index.html") http.Get("/", serve_file);
  }
  http.Post("/api/say", [&server](const httplib::Request &q, httplib::Response &r) { post_say(server, q, r); });
  http.Post("/v1/audio/speech",
            [&server](const httplib::Request &q, httplib::Response &r) { post_openai(server, q, r); });
  http.Get("/process", [&server](const httplib::Request &q, httplib::Response &r) { mary_process(server, q, r); });
  http.Post("/process", [&server](const httplib::Request &q, httplib::Response &r) { mary_process(server, q, r); });
  http.Get("/api/analyse", [&server](const httplib::Request &q, httplib::Response &r) { get_analyse(server, q, r); });
  http.Get("/healthz", [&pool](const httplib::Request &, httplib::Response &res) {
    res.set_content(
        json_text({{"status", "ok"}, {"workers", pool.workers()}, {"queued", pool.queued()}, {"busy", pool.busy()}}),
        "application/json");
  });

  const int port = o.port == 0 ? http.bind_to_any_port(o.host) : (http.bind_to_port(o.host, o.port) ? o.port : -1);
  if (port < 0) return fail("cannot listen on " + o.host + " port " + std::to_string(o.port), kExitFailure);
  const bool v6 = o.host.find(':') != std::string::npos;
  std::fprintf(stderr, "caradel: serving on http://%s%s%s:%d/\n", v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "", port);
  std::fflush(stderr);

  /* The stopper: the work under way stops first, so that the HTTP threads
  ** waiting for it are free for the server to join. */
  std::thread stopper([&signals, &pool, &http] {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    wait_for_stop();
    pool.stop();
    http.stop();
  });
  const bool listened = http.listen_after_bind();
  if (!listened) on_stop_signal(0); /* wakes the stopper */
  stopper.join();
  pool.join();
  std::fprintf(stderr, "caradel: stopped\n");
  return listened ? kExitOk : fail("the server failed", kExitFailure);
}
