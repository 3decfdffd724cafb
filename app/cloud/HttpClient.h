#pragma once

#include <functional>
#include <memory>

#include "cloud/HttpRequest.h"
#include "cloud/HttpResponse.h"

class QThread;

namespace corvane {

// Sends HTTP requests through Qt's network layer on a thread of its own, so neither the
// request nor its answer ever waits on the main thread. The time-out runs on platform::Clock
// (tests advance a manual clock instead of waiting a minute).
class HttpClient {
 public:
  // Runs on the client's network thread, once per request; at once on the caller's where that
  // thread could not be started.
  using Completion = std::function<void(HttpResponse)>;

  static HttpClient& shared();
  HttpClient();
  // Requests still under way are dropped without their completion.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Callable from any thread; returns at once.
  void send(HttpRequest request, Completion completion);

  // Ends the client as the destructor does, for the one that lives past main(): requests under
  // way are aborted without their completion, later ones are dropped, and the network thread has
  // ended when this returns, while the application object its network layer needs is still
  // there. Main thread; once is enough, again does nothing.
  void stop();

  static constexpr const char* timedOutText = "The request timed out.";

 private:
  struct State;
  std::shared_ptr<State> state_;
  QThread* thread_ = nullptr;
};

}  // namespace corvane
