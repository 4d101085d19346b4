/*
** caradel serve as a client sees it: the server started on a free port
** against the development voice, every endpoint, every error as JSON with
** its status, the full queue, the time limit, the log lines and a clean
** stop on SIGTERM.
*/
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

using nlohmann::json;

/* caradel serve as a child process: its port from the first line it
** prints, the rest of its standard error collected as it comes. */
class ServeProcess {
 public:
  // Returns once the first line has been read or the child has closed its standard error. On any
  // failure port_ stays -1, so a test must check port() before it uses the server. Port 0 lets the
  // system pick a free one, and the caller's arguments follow the fixed ones.
  explicit ServeProcess(const std::vector<std::string> &serve_args) {
    std::vector<std::string> args = {
        CARADEL_CLI_PATH, "--plugin", CARADEL_PLUGIN_PATH, "--voice", CARADEL_VOICE_DIR, "serve", "--port", "0"};
    args.insert(args.end(), serve_args.begin(), serve_args.end());
    int err[2];
    // Close-on-exec drops both pipe ends in the child when it becomes the server; the copy that
    // dup2 makes on standard error does not inherit the flag and stays open. Commands that other
    // tests run later do not keep the pipe open either.
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], STDERR_FILENO);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      // execv wants writable strings and a null pointer at the end. The pointers lead into args,
      // which must not change until the call.
      std::vector<char *> argv;
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    // With the parent's write end closed, the server holds the last one, so read returns 0 when
    // the server exits. Both the loop for the first line and the reader thread rely on that to
    // end.
    fd_ = err[0];
    std::string first;
    // One byte at a time, so nothing after the newline is taken from the pipe and the reader
    // thread gets the log from its second line on.
    char c;
    while (::read(fd_, &c, 1) == 1 && c != '\n') first.push_back(c);
    first_line_ = first;
    std::smatch m;
    // The whole line has to match; one ending in :8123/ sets port_ to 8123. Anything else, such as
    // an error message, is kept in first_line_ for the failure text.
    if (std::regex_match(first, m, std::regex("caradel: serving on http://127\\.0\\.0\\.1:([0-9]+)/")))
      port_ = std::stoi(m[1]);
    // Started only after the first line is read, so two readers never share the pipe. It keeps the
    // pipe drained as well: a full one would block the server in the middle of a log write.
    reader_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
        // The lock covers the append and not the blocking read, so log() can get in while the
        // server is silent.
        std::lock_guard<std::mutex> lock(mutex_);
        log_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }

  ~ServeProcess() {
    // A status_ of -2 means stop() has not run. After stop() the process has been reaped and its
    // number may belong to another, so no signal is sent then. The kill must come before the join
    // below, because the reader ends only when the server's end of the pipe closes.
    if (pid_ > 0 && status_ == -2) ::kill(pid_, SIGKILL), ::waitpid(pid_, nullptr, 0);
    if (reader_.joinable()) reader_.join();
    // Closed last, since the reader thread uses fd_ until it is joined.
    if (fd_ >= 0) ::close(fd_);
  }

  int port() const { return port_; }
  const std::string &first_line() const { return first_line_; }
  // Each call makes a separate client, so two threads can each hold their own connection. The read
  // limit of 60 seconds leaves time for speech that is slow to arrive.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    return c;
  }

  /* SIGTERM, then the exit status (-1 when it did not exit). */
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Either result replaces -2, which tells the destructor that the process is gone. A server
    // ended by a signal gives -1, so a test that expects 0 fails on it.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Once the reader has ended, log_ holds everything the server wrote, and a test may look for
    // its last line without waiting.
    if (reader_.joinable()) reader_.join();
    return status_;
  }

  std::string log() {
    // Returns a copy made under the lock, so the caller can search it while the reader goes on
    // appending.
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  /* Whether the log comes to hold a match of `line`: the server writes a
  ** request's line after its answer has gone, so a client may read the
  ** answer first. Waits up to five seconds. */
  bool log_shows(const std::regex &line) {
    for (int i = 0; i < 500; ++i) {
      // Every round searches the whole log afresh, so a line that arrived in two reads is found
      // once its second part is in.
      if (std::regex_search(log(), line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  // status_ is -2 until stop() has run, then the exit status, or -1 after an end by signal.
  int fd_ = -1, port_ = -1, status_ = -2;
  std::string first_line_;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

/* The error body: JSON {"error": text}; "" when it is not that. */
std::string error_of(const httplib::Result &r) {
  // The empty answer makes the callers' search for a fragment fail, so a missing response, a wrong
  // content type and a body of another shape all count as failures. The type must match exactly,
  // with no charset after it.
  if (!r || r->get_header_value("Content-Type") != "application/json") return "";
  // With exceptions turned off, a body that does not parse gives a discarded value, which is not
  // an object and so ends as "".
  json j = json::parse(r->body, nullptr, false);
  return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

httplib::Result post_json(httplib::Client &c, const std::string &path, const json &body) {
  return c.Post(path.c_str(), body.dump(), "application/json");
}

/* A WAV's samples at its rate, from its header, in seconds. */
double wav_seconds(const std::string &wav) {
  if (wav.size() < 44) return -1;
  const auto *b = reinterpret_cast<const unsigned char *>(wav.data());
  // The rate is stored low byte first: bytes 128, 62, 0, 0 give 128 + 62 * 256 = 16000. The last
  // byte is widened to unsigned before its shift, since 24 places could reach the sign bit of an
  // int.
  const std::uint32_t rate = b[24] | b[25] << 8 | b[26] << 16 | std::uint32_t(b[27]) << 24;
  // Counts two bytes a sample, one channel, directly after a header of 44 bytes: 32044 bytes at
  // 16000 Hz are 32000 / 2 / 16000 = 1 second.
  return rate == 0 ? -1 : static_cast<double>(wav.size() - 44) / 2 / rate;
}

/* The text as one shell word. */
std::string shell_quoted(const std::string &s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so an apostrophe closes the word, adds an escaped
  // quote and opens it again: Mae'r becomes 'Mae'\''r'.
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

const char kSentence[] = "Mae'r tywydd yn braf heddiw yng Nghaerdydd.";

/* A text that takes the development voice a good while to speak. */
std::string long_text(std::size_t sentences) {
  std::string t;
  // Each sentence is 66 bytes, so 4000 of them make 264,000 bytes, well below the --max-text of
  // 1000000 that the tests using it set.
  for (std::size_t i = 0; i < sentences; ++i) t += "Mae'r tywydd yn braf heddiw yng Nghaerdydd, ac mae pawb yn hapus. ";
  return t;
}

class Serve : public testing::Test {
 protected:
  // One server serves all tests of the suite, and they depend on these numbers: the health test
  // expects two workers, and the refusals count from the limit of 200 bytes. Changing one here
  // means changing those tests too.
  static void SetUpTestSuite() { server_ = new ServeProcess({"--workers", "2", "--queue", "1", "--max-text", "200"}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A failed assertion in SetUp keeps the test body from running, so no test sends requests to
  // port -1.
  void SetUp() override { ASSERT_GT(server_->port(), 0) << server_->first_line(); }
  static ServeProcess *server_;
};
ServeProcess *Serve::server_ = nullptr;

/* Every way to ask for speech gives audio of its format, with its length. */
TEST_F(Serve, SpeaksInEveryFormat) {
  httplib::Client c = server_->client();
  const std::string mary = std::string("/process?INPUT_TEXT=") + httplib::detail::encode_query_param(kSentence) +
                           "&INPUT_TYPE=TEXT&OUTPUT_TYPE=AUDIO&AUDIO=WAVE_FILE&LOCALE=cy";
  // The requests are sent while the array is being filled, in order and one at a time, so they
  // never compete for the workers. The loop below only looks at answers already received.
  struct Case {
    const char *name;
    httplib::Result result;
    const char *type, *magic;
  } cases[] = {
      {"say wav", post_json(c, "/api/say", {{"text", kSentence}}), "audio/wav", "RIFF"},
      {"say flac", post_json(c, "/api/say", {{"text", kSentence}, {"format", "flac"}}), "audio/flac", "fLaC"},
      {"say ogg", post_json(c, "/api/say", {{"text", kSentence}, {"format", "ogg"}}), "audio/ogg", "OggS"},
      {"openai default", post_json(c, "/v1/audio/speech", {{"input", kSentence}, {"voice", "caradel"}}), "audio/wav",
       "RIFF"},
      {"openai flac", post_json(c, "/v1/audio/speech", {{"input", kSentence}, {"response_format", "flac"}}),
       "audio/flac", "fLaC"},
      {"mary get", c.Get(mary.c_str()), "audio/wav", "RIFF"},
      {"mary post", c.Post("/process", httplib::Params{{"INPUT_TEXT", kSentence}, {"LOCALE", "cy_GB"}}), "audio/wav",
       "RIFF"},
  };
  for (Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.result);
    ASSERT_EQ(k.result->status, 200) << k.result->body;
    EXPECT_EQ(k.result->get_header_value("Content-Type"), k.type);
    EXPECT_EQ(k.result->body.substr(0, 4), k.magic);
    const double seconds = std::atof(k.result->get_header_value("X-Caradel-Duration").c_str());
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 10.0);
    if (std::string(k.magic) == "RIFF") {
      // The tolerance is just over half a millisecond, enough for a header rounded to three
      // decimals: 1.2344 written as 1.234 is off by 0.0004. Only WAV is compared, because
      // wav_seconds reads nothing else.
      EXPECT_NEAR(seconds, wav_seconds(k.result->body), 0.0006);
    }
  }
  /* The options reach the engine: twice the rate, about half the length. */
  const double normal = wav_seconds(cases[0].result->body);
  auto fast = post_json(c, "/api/say", {{"text", kSentence}, {"rate", 2}, {"pitch", 3}, {"volume", 0.5}});
  ASSERT_TRUE(fast);
  // An exact half would be 0.5; the limit of 0.7 leaves room for parts that do not shrink evenly.
  // Pitch and volume are sent along, but the length says nothing about them.
  EXPECT_LT(wav_seconds(fast->body), normal * 0.7);
  auto quick = post_json(c, "/v1/audio/speech", {{"input", kSentence}, {"speed", 2}});
  ASSERT_TRUE(quick);
  EXPECT_LT(wav_seconds(quick->body), normal * 0.7);
}

/* Standard base64, padded; "" with *ok false for anything else. */
std::string unbase64(const std::string &text, bool *ok) {
  // A character's position in this string is its six-bit value, from 0 for A to 63 for the slash.
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  *ok = text.size() % 4 == 0;
  // Four characters give 24 bits, which are three bytes: UklG is 20, 36, 37, 6, together 0x524946,
  // or "RIF".
  for (std::size_t i = 0; *ok && i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t d = digits.find(text[i + k]);
      // Padding counts only in the last group and only in its third or fourth place. A digit after
      // it, as in QQ=Q, falls to the next branch and fails.
      if (text[i + k] == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v <<= 6;
      } else if (d == std::string::npos || pad > 0) {
        *ok = false;
      } else {
        v = v << 6 | static_cast<std::uint32_t>(d);
      }
    }
    // Each padding character takes one byte off the end: QQ== makes 0x410000 and yields just the
    // byte 0x41.
    out += static_cast<char>(v >> 16 & 255);
    if (pad < 2) out += static_cast<char>(v >> 8 & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
  }
  return *ok ? out : "";
}

/* The json format: the WAV in base64 and the document of caradel say
** --timings for the same text and settings, the words in order within the
** audio. */
TEST_F(Serve, JsonGivesTheAudioWithItsTimings) {
  httplib::Client c = server_->client();
  struct Case {
    const char *text;
    double rate;
    const char *option;
    std::vector<std::string> words;
  } const cases[] = {
      {kSentence, 1, "", {"mae'r", "tywydd", "yn", "braf", "heddiw", "yng", "nghaerdydd"}},
      {"Bore da. Sut mae?", 2, "--rate 2", {"bore", "da", "sut", "mae"}},
  };
  ScratchDir scratch;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    // The rate is always sent, even as 1, while the command gets no option for that case, so a
    // stated rate of 1 must equal the command's default.
    auto r = post_json(c, "/api/say", {{"text", k.text}, {"rate", k.rate}, {"format", "json"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    const json doc = json::parse(r->body);
    EXPECT_EQ(doc["format"], "wav");
    bool ok = false;
    const std::string wav = unbase64(doc["audio"].get<std::string>(), &ok);
    ASSERT_TRUE(ok) << "the audio is not base64";
    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    const double duration = doc["duration"].get<double>();
    EXPECT_NEAR(wav_seconds(wav), duration, 1e-9);
    // The document's duration must agree with the sample count almost exactly; the header is
    // allowed its rounding.
    EXPECT_NEAR(std::atof(r->get_header_value("X-Caradel-Duration").c_str()), duration, 0.0006);
    EXPECT_GT(duration, 0.3);

    const std::string timings = scratch.path("timings.json");
    // The command speaks the text in a process of its own, and the timings are compared exactly
    // below, so the test also needs the engine to give the same result on every run.
    CommandResult cli = run_command(std::string("'") + CARADEL_CLI_PATH + "' --plugin '" CARADEL_PLUGIN_PATH
                                    "' --voice '" CARADEL_VOICE_DIR "' say " + k.option + " -o '" + scratch.path("say.wav") + "'" +
                                    " --timings '" + timings + "' " + shell_quoted(k.text));
    ASSERT_EQ(cli.status, 0) << cli.output;
    EXPECT_EQ(doc["timings"], json::parse(read_file(timings)));
    EXPECT_EQ(doc["sample_rate"], doc["timings"]["sample_rate"]);

    std::vector<std::string> words;
    double last_end = 0;
    for (const json &w : doc["timings"]["words"]) {
      words.push_back(w["word"].get<std::string>());
      // Words may touch but not overlap: after one that ends at 0.52 the next may start at 0.52.
      // The tiny allowance is for floating-point rounding.
      EXPECT_GE(w["start"].get<double>(), last_end - 1e-9) << words.back();
      last_end = w["end"].get<double>();
    }
    EXPECT_EQ(words, k.words);
    EXPECT_LE(last_end, duration);
  }
}

/* The analysis is caradel analyse --json's document, plain and SSML. */
TEST_F(Serve, AnalyseIsTheCommandsJson) {
  httplib::Client c = server_->client();
  struct Case {
    const char *text, *query, *option;
  } const cases[] = {
      {kSentence, "", ""},
      {"<speak>Bore da. <break time=\"300ms\"/> Sut mae?</speak>", "", ""},
      {"<speak>", "&ssml=0", "--plain"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    // Only the text is encoded. The query is appended as it stands, so that its ampersand still
    // separates parameters.
    const std::string path = std::string("/api/analyse?text=") + httplib::detail::encode_query_param(k.text) + k.query;
    auto r = c.Get(path.c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    CommandResult cli =
        run_command(std::string("'") + CARADEL_CLI_PATH +
                    "' --plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' analyse --json " + k.option +
                    " " + shell_quoted(k.text));
    ASSERT_EQ(cli.status, 0) << cli.output;
    // Both sides are parsed first, so spacing and the order of keys make no difference.
    EXPECT_EQ(json::parse(r->body), json::parse(cli.output));
    // Two documents with no segments would also be equal, so the analysis must have found
    // something.
    EXPECT_FALSE(json::parse(r->body)["segments"].empty());
  }
}

/* The page's files as they are in cli/web/, and the health. */
TEST_F(Serve, ServesThePageAndItsHealth) {
  httplib::Client c = server_->client();
  struct Case {
    const char *path, *file, *type;
  } const cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "style.css", "text/css; charset=utf-8"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.path);
    auto r = c.Get(k.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), k.type);
    const std::string want = read_file(std::string(CARADEL_SOURCE_DIR) + "/cli/web/" + k.file);
    EXPECT_FALSE(want.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
    EXPECT_TRUE(r->body == want);
  }
  auto h = c.Get("/healthz");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
  const json health = json::parse(h->body);
  EXPECT_EQ(health["status"], "ok");
  EXPECT_EQ(health["workers"], 2);
  // The suite's tests run one after another and wait for their answers, so nothing is left in the
  // queue here.
  EXPECT_EQ(health["queued"], 0);
}

/* Every refusal: its status and a JSON error that says why. */
TEST_F(Serve, RefusesWithJsonErrors) {
  httplib::Client c = server_->client();
  // One byte over the suite's limit of 200, the shortest text that must be refused.
  const std::string too_long(201, 'a');
  // The rate 1e400 follows JSON's grammar but exceeds the largest double, about 1.8e308. The
  // parser turns it down, so it is reported like broken JSON and not as a rate out of range.
  struct Case {
    const char *name;
    httplib::Result result;
    int status;
    // A fragment the error text must contain. Column 22 in the bad SSML counts from 1: the speak
    // tag takes 7 characters, Bore and its space 5, the break tag 7 and the bracket and slash of
    // the end tag 2, so 22 is where the name in the mismatched end tag starts.
    const char *says;
  } cases[] = {
      {"text past the limit", post_json(c, "/api/say", {{"text", too_long}}), 413, "201 bytes"},
      {"input past the limit", post_json(c, "/v1/audio/speech", {{"input", too_long}}), 413, "limit of 200"},
      {"analysis past the limit", c.Get(("/api/analyse?text=" + too_long).c_str()), 413, "--max-text"},
      {"bad SSML", post_json(c, "/api/say", {{"text", "<speak>Bore <break></speak>"}}), 400, "line 1, column 22"},
      {"bad SSML by MaryTTS", c.Get("/process?INPUT_TEXT=%3Cspeak%3Ex&INPUT_TYPE=SSML"), 400, "line 1, column"},
      {"other locale", c.Get("/process?INPUT_TEXT=Hello&LOCALE=en_US"), 400, "LOCALE \"en_US\""},
      {"no input text", c.Get("/process?LOCALE=cy"), 400, "INPUT_TEXT"},
      {"unknown format", post_json(c, "/api/say", {{"text", "Bore da"}, {"format", "mp3"}}), 400,
       "unknown format \"mp3\""},
      {"unsupported response format",
       post_json(c, "/v1/audio/speech", {{"input", "Bore da"}, {"response_format", "opus"}}), 400,
       "\"opus\" is not supported"},
      {"rate out of range", post_json(c, "/api/say", {{"text", "Bore da"}, {"rate", 5}}), 400, "\"rate\" must be"},
      {"speed not a number", post_json(c, "/v1/audio/speech", {{"input", "Bore da"}, {"speed", "fast"}}), 400,
       "\"speed\" must be"},
      {"no text", post_json(c, "/api/say", json::object()), 400, "needs \"text\""},
      {"not JSON", c.Post("/api/say", "{\"text\":", "application/json"), 400, "not JSON"},
      {"a number past a double's", c.Post("/api/say", "{\"text\": \"x\", \"rate\": 1e400}", "application/json"), 400,
       "not JSON"},
      {"not an object", c.Post("/api/say", "[1]", "application/json"), 400, "a JSON object"},
      {"bad ssml flag", c.Get("/api/analyse?text=x&ssml=yes"), 400, "ssml must be"},
      {"no such path", c.Get("/nowhere"), 404, "/nowhere"},
      {"get of say", c.Get("/api/say"), 405, "POST"},
      {"post of health", c.Post("/healthz", "", "text/plain"), 405, "GET"},
      {"delete of the page", c.Delete("/"), 405, "GET"},
  };
  for (Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.result);
    EXPECT_EQ(k.result->status, k.status) << k.result->body;
    EXPECT_NE(error_of(k.result).find(k.says), std::string::npos) << k.result->body;
    // HTTP requires a 405 to list the permitted methods in Allow. Here the header need only be
    // present; the method itself is looked for in the error text.
    if (k.status == 405) {
      EXPECT_FALSE(k.result->get_header_value("Allow").empty());
    }
  }
  /* One log line each, with its method, path, status, bytes and time. */
  EXPECT_TRUE(server_->log_shows(std::regex("caradel: POST /api/say 413 [0-9]+ bytes [0-9]+ ms\n")))
      << server_->log();
  EXPECT_TRUE(server_->log_shows(std::regex("caradel: DELETE / 405 [0-9]+ bytes [0-9]+ ms\n")))
      << server_->log();
}

/* A request's "lexicon" pronounces its words for that request alone: the
** requests after it, on either worker, speak as before; one too large or
** with a bad pronunciation is refused. */
TEST_F(Serve, RequestLexiconIsForThatRequestOnly) {
  httplib::Client c = server_->client();
  auto phones = [&c](const json &extra) {
    json body = {{"text", "Cath ddu."}, {"format", "json"}};
    body.update(extra);
    auto r = post_json(c, "/api/say", body);
    std::string out;
    // A failed request returns its status and body in place of phones, with -1 for no answer, so
    // the comparisons below fail with the reason in view.
    if (!r || r->status != 200) return "status " + std::to_string(r ? r->status : -1) + ": " + (r ? r->body : "");
    const json doc = json::parse(r->body);
    for (const json &p : doc["timings"]["phones"]) out += p["phone"].get<std::string>() + " ";
    return out;
  };
  const std::string before = phones(json::object());
  // rfind from position 0 is a test for a prefix. Only the pause and the phones of "Cath" are
  // fixed; the rest of the sentence is compared through before.
  ASSERT_EQ(before.rfind("pau k aa th ", 0), 0u) << before;
  // The stress digit belongs to the pronunciation and not to the phone's name, so "m aa1 th" comes
  // back as m aa th.
  EXPECT_EQ(phones({{"lexicon", {{"Cath", "m aa1 th"}}}}).rfind("pau m aa th ", 0), 0u);
  EXPECT_EQ(phones({{"lexicon", {{"cath", "pA:T"}}}, {"lexicon_alphabet", "x-sampa"}}).rfind("pau p aa th ", 0), 0u);
  // The test cannot choose which worker answers, so it asks more often than there are workers.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(phones(json::object()), before) << "request " << i;

  json many = json::object();
  // 101 words, one over the limit. The long word of 65 bytes and the pronunciation of 513 below
  // are likewise one over 64 and 512.
  for (int i = 0; i < 101; ++i) many["gair" + std::to_string(i)] = "k aa1";
  struct Case {
    const char *name;
    // The JSON library reads a braced list of pairs that begin with a string as an object, so the
    // case that has to send a list says json::array.
    json extra;
    int status;
    const char *says;
  } const cases[] = {
      {"too many words", {{"lexicon", many}}, 413, "more than the limit of 100"},
      {"a long word", {{"lexicon", {{std::string(65, 'a'), "k aa1"}}}}, 413, "64 bytes"},
      {"a long pronunciation", {{"lexicon", {{"cath", std::string(513, 'k')}}}}, 413, "512 bytes"},
      {"not an object", {{"lexicon", json::array({"cath"})}}, 400, "must be an object"},
      {"not a string", {{"lexicon", {{"cath", 3}}}}, 400, "must be a string"},
      {"bad phone", {{"lexicon", {{"cath", "zz aa1"}}}}, 400, "lexicon: \"cath\": the pronunciation"},
      {"bad alphabet", {{"lexicon_alphabet", "ipa"}}, 400, "unknown lexicon_alphabet"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    json body = {{"text", "Cath ddu."}};
    body.update(k.extra);
    auto r = post_json(c, "/api/say", body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    EXPECT_NE(error_of(r).find(k.says), std::string::npos) << r->body;
  }
  // The refused lexicons must leave nothing behind either.
  EXPECT_EQ(phones(json::object()), before);
}

/* A server with one worker and no queue, busy with a long text, refuses
** the next request with 503 and Retry-After; SIGTERM stops the speech
** under way and the server exits 0. */
TEST(ServeLimits, FullQueueIsRefusedAndStopIsClean) {
  ServeProcess server({"--workers", "1", "--queue", "0", "--max-text", "1000000"});
  ASSERT_GT(server.port(), 0) << server.first_line();
  // Written by the talker thread and read only after its join, so it needs no lock.
  int slow_status = 0;
  std::thread talker([&] {
    httplib::Client c = server.client();
    auto slow = post_json(c, "/api/say", {{"text", long_text(4000)}});
    slow_status = slow ? slow->status : -1;
  });
  httplib::Client c = server.client();
  bool busy = false;
  // The short request must not be sent before the worker is taken, or it would be spoken and not
  // refused. The health check has to answer while the only worker is busy, so it cannot wait for
  // one.
  for (int i = 0; i < 2000 && !busy; ++i) {
    auto h = c.Get("/healthz");
    busy = h && json::parse(h->body)["busy"] == 1;
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(busy) << server.log();
  auto refused = post_json(c, "/api/say", {{"text", "Bore da."}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
  EXPECT_NE(error_of(refused).find("busy"), std::string::npos) << refused->body;
  // Stopped before the join: the talker is waiting for its answer, and joining first would mean
  // sitting through the long speech or the client's read limit.
  EXPECT_EQ(server.stop(), 0) << server.log();
  talker.join();
  /* The long text was cut short by the stop, not spoken to its end. */
  EXPECT_EQ(slow_status, 503);
  EXPECT_NE(server.log().find("caradel: stopped\n"), std::string::npos) << server.log();
}

/* A request that runs past --timeout answers 504, and the server goes on. */
TEST(ServeLimits, PastTheTimeLimitIs504) {
  ServeProcess server({"--workers", "1", "--timeout", "0.001", "--max-text", "1000000"});
  ASSERT_GT(server.port(), 0) << server.first_line();
  httplib::Client c = server.client();
  for (const char *path : {"/api/say", "/v1/audio/speech"}) {
    SCOPED_TRACE(path);
    // One endpoint reads "text" and the other "input", so a single body serves both; the key an
    // endpoint does not use must not make it answer 400.
    auto r = post_json(c, path, {{"text", long_text(2000)}, {"input", long_text(2000)}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 504);
    EXPECT_NE(error_of(r).find("--timeout"), std::string::npos) << r->body;
  }
  auto h = c.Get("/healthz");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
  EXPECT_EQ(server.stop(), 0) << server.log();
}

/* A bad command line is refused before anything is served. */
TEST(ServeLimits, BadOptionsAreUsageErrors) {
  // Each command line has one fault; 70000, for example, is above 65535, the highest port there
  // is.
  for (const char *args : {"--workers 0", "--port 70000", "--timeout 0", "--queue x", "--bogus"}) {
    CommandResult r = run_command(std::string("'") + CARADEL_CLI_PATH + "' serve " + args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
    // The line that announces the port contains "serving", so its absence shows that the server
    // never got that far.
    EXPECT_EQ(r.output.find("serving"), std::string::npos) << r.output;
  }
}

}  // namespace
