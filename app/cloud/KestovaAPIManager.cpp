/*
 * Sends API calls built from a route and hands each outcome to the caller's decoder or error
 * handler on the delivery queue. A call moves through four hops: the request is built on the
 * builder queue, sent by the HTTP client, read and decoded back on the builder queue, then logged
 * and handled on the delivery queue. Each hop first admits itself through a Running guard on the
 * shared Work, so once stop has set its flag no hop begins, and stop waits for those already under
 * way. Bodies in log lines have token and password fields hidden and are cut to kLoggedBodyBytes.
 */
#include "cloud/KestovaAPIManager.h"

#include <QUrl>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "cloud/ClientIdentity.h"
#include "cloud/CloudEndpoints.h"
#include "cloud/HttpClient.h"
#include "cloud/MessageModel.h"
#include "config/LenientJson.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/MainQueue.h"
#include "log/LogManager.h"
#include "util/StringExtension.h"

namespace corvane {

namespace {

constexpr const char* kOperation = "apiCall";

// Replaces the value of any key whose lowercase form contains "token" or "password", whatever that
// value holds, and walks into every other value. For example, "AccessToken" lowers to
// "accesstoken", so its whole value, even a nested object, becomes "<hidden>".
void hideTokens(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string key = it.key();
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key.find("token") != std::string::npos || key.find("password") != std::string::npos)
        it.value() = "<hidden>";
      else
        hideTokens(it.value());
    }
  } else if (value.is_array()) {
    for (auto& element : value) hideTokens(element);
  }
}

// An address the network layer can send to: http or https with a host, and no character that
// cannot stand in an address (a token or vendor code may carry one).
bool isSendable(const std::string& url) { return CloudEndpoints::isWebAddress(url); }

// One answer's handling, on the delivery queue.
struct Outcome {
  LogManager* logger;
  std::string url;

  void debug(const std::string& message, int line) const {
    logger->debug(message, __FILE__, kOperation, line);
  }
  void error(const std::string& message, int line) const {
    logger->error(message, __FILE__, kOperation, line);
  }
};

}  // namespace

// Binds every dependency to a process-wide singleton; the constructor takes any Environment.
KestovaAPIManager::Environment KestovaAPIManager::Environment::process() {
  Environment env;
  env.http = &HttpClient::shared();
  env.identity = &ClientIdentity::shared();
  env.builder = &platform::GlobalQueue::shared();
  env.delivery = &platform::MainQueue::shared();
  env.logger = &LogManager::shared();
  env.context = [] { return KestovaAPIRouter::Context::process(); };
  return env;
}

KestovaAPIManager& KestovaAPIManager::shared() {
  static KestovaAPIManager manager(Environment::process());
  return manager;
}

// Held through shared_ptr by the manager and by every queued hop, so hops still queued after the
// manager is gone can still read the stopped flag.
struct KestovaAPIManager::Work {
  std::mutex mutex;
  std::condition_variable idle;
  bool stopped = false;
  int running = 0;
};

// Counts one hop as running for its lifetime. It converts to false when stop came first, and then
// it counts nothing.
class KestovaAPIManager::Running {
 public:
  explicit Running(std::shared_ptr<KestovaAPIManager::Work> work);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  explicit operator bool() const { return admitted_; }

 private:
  std::shared_ptr<KestovaAPIManager::Work> work_;
  bool admitted_ = false;
};

KestovaAPIManager::KestovaAPIManager(Environment environment)
    : env_(std::move(environment)), work_(std::make_shared<Work>()) {}

KestovaAPIManager::~KestovaAPIManager() { stop(); }

// Steps queued after this point find stopped set and return at once, without their handlers. A
// second call finds running already at zero and returns.
void KestovaAPIManager::stop() {
  std::unique_lock lock(work_->mutex);
  work_->stopped = true;
  work_->idle.wait(lock, [this] { return work_->running == 0; });
}

KestovaAPIManager::Running::Running(std::shared_ptr<Work> work) : work_(std::move(work)) {
  std::lock_guard lock(work_->mutex);
  admitted_ = !work_->stopped;
  if (admitted_) ++work_->running;
}

KestovaAPIManager::Running::~Running() {
  if (!admitted_) return;
  std::lock_guard lock(work_->mutex);
  // The last hop to leave wakes a waiting stop.
  if (--work_->running == 0) work_->idle.notify_all();
}

namespace {

// A text for a log line, cut after the log's escaping: a binary body's bytes grow fourfold as
// "\x00", and the line keeps its bound all the same.
std::string logged(const std::string& text) {
  return StringExtension::bounded(text, KestovaAPIManager::kLoggedBodyBytes,
                                  &LogManager::printable);
}

// A body for a log line: tokens hidden, and no longer than kLoggedBodyBytes with its size named.
std::string shown(const std::string& body, const nlohmann::json* parsed) {
  if (!parsed) {
    if (!LenientJson::nestedWithin(body)) return "(nested too deep to show)";
    return logged(body);
  }
  nlohmann::json value = *parsed;
  hideTokens(value);
  return logged(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string KestovaAPIManager::redactedValue(const std::string& body) {
  nlohmann::json value;
  // The depth check comes before the parse, so a deeply nested body is never walked recursively by
  // hideTokens or dump.
  bool parsed = LenientJson::nestedWithin(body) && LenientJson::parse(body, value);
  return shown(body, parsed ? &value : nullptr);
}

void KestovaAPIManager::send(const KestovaAPIRouter& route, Decoder decoder,
                             ErrorHandler errorHandler) {
  // A stopped manager takes no more calls: nothing is sent and neither handler runs.
  if (!Running(work_)) return;
  // The context is read on the caller's thread at send time, before the hop to the builder queue.
  KestovaAPIRouter::Context context = env_.context ? env_.context() : KestovaAPIRouter::Context{};
  // The queued hops capture this copy and the shared Work, not the manager, so none of them
  // reaches back into it.
  Environment env = env_;
  // Decoder and handler are held once and shared by every hop. Each path ends in at most one of
  // deliver or the error handler.
  auto shared = std::make_shared<std::pair<Decoder, ErrorHandler>>(std::move(decoder),
                                                                   std::move(errorHandler));
  std::shared_ptr<Work> work = work_;
  env.builder->async([env, context, route, shared, work] {
    // Each hop takes its own guard, so stop waits for a hop that has begun and drops those not yet
    // begun.
    Running building(work);
    if (!building) return;
    HttpRequest request = route.asURLRequest(context, *env.identity);
    // Redacted once; every log line for this call uses this URL.
    Outcome outcome{env.logger, KestovaAPIRouter::redactedURL(request.url)};
    std::string typeName = shared->first.typeName;

    // Runs on the delivery queue: logs the failure and passes the same description, with a prefix,
    // to the error handler.
    auto fail = [outcome, typeName, shared, work](const std::string& description, int line) {
      Running handing(work);
      if (!handing) return;
      outcome.error("API call " + typeName + ", request failed with error: " + description, line);
      if (shared->second) shared->second("request failed with error: " + description);
    };

    // A bad address never reaches the HTTP client. The handler still runs later on the delivery
    // queue, never inside send.
    if (!isSendable(request.url)) {
      env.delivery->async(
          [fail, outcome] { fail("not a valid address: " + outcome.url, __LINE__); });
      return;
    }
    env.http->send(std::move(request), [env, outcome, typeName, shared, fail,
                                        work](HttpResponse response) {
      Running hearing(work);
      if (!hearing) return;
      if (response.failed()) {
        env.delivery->async([fail, error = response.error] { fail(error, __LINE__); });
        return;
      }
      // Read here, not on the delivery queue (the main thread): parsing, decoding and printing
      // an answer of up to its bound takes a while.
      env.builder->async([env, outcome, typeName, shared, work, response = std::move(response)] {
        Running reading(work);
        if (!reading) return;
        // Relies on a response that has not failed carrying a status.
        int status = *response.status;
        // One bounded parse before any walk over the value: a body nested thousands deep
        // would overflow the stack in the recursive readers below.
        nlohmann::json value;
        std::string parseError;
        bool parsed = LenientJson::parse(response.body, value, &parseError);
        std::string valueLine = "value**: " + shown(response.body, parsed ? &value : nullptr);
        std::string statusLine =
            "API call " + typeName + ", response status: " + std::to_string(status);
        // Only status 200 goes to the decoder. For example, a 204 with an empty body fails to
        // parse, finds no message, and reaches the error handler as "fail to decode JSON".
        if (status == 200) {
          nlohmann::json described;
          // Preset to the parse failure; decode may replace it with its own reason.
          std::string error = "the body is not JSON: " + parseError;
          bool decoded = parsed && shared->first.decode(value, described, error);
          // The empty body is unused, since a parsed value is passed.
          std::string resultLine = decoded ? "result**: " + shown({}, &described) : std::string();
          env.delivery->async(
              [outcome, typeName, shared, work, statusLine, valueLine, decoded, resultLine, error] {
                Running handing(work);
                if (!handing) return;
                outcome.debug(statusLine, __LINE__);
                outcome.debug("URL**: " + outcome.url, __LINE__);
                outcome.debug(valueLine, __LINE__);
                if (decoded) {
                  outcome.debug(resultLine, __LINE__);
                  // Decode ran on the builder queue; only delivery happens here, on the delivery
                  // queue.
                  shared->first.deliver();
                  return;
                }
                outcome.error("API call " + typeName + ", fail to decode JSON, " + logged(error),
                              __LINE__);
                if (shared->second) shared->second("Fail to decode JSON");
              });
          return;
        }
        // The server's message is looked for only in a body that parsed.
        auto message = parsed ? MessageModel::fromJson(value) : std::nullopt;
        env.delivery->async(
            [outcome, typeName, shared, work, statusLine, valueLine, status, message] {
              Running handing(work);
              if (!handing) return;
              outcome.debug(statusLine, __LINE__);
              outcome.debug("URL**: " + outcome.url, __LINE__);
              outcome.debug(valueLine, __LINE__);
              outcome.error("API call " + typeName + ", status " + std::to_string(status) + ": " +
                                (message ? logged(message->message) : "no message"),
                            __LINE__);
              if (shared->second)
                shared->second(message ? message->message : "fail to decode JSON");
            });
      });
    });
  });
}

}  // namespace corvane
