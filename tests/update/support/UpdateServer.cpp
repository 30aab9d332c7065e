/*
 * Runs an HTTP server on its own thread and answers the page query as last told by answer(),
 * offer(), answerLong() or answerEndless(). Those calls come from the test's thread while the
 * handler runs on the server's side, so both take the mutex around the script; the request count
 * is atomic. ScopedEnv sets a variable and puts the earlier state back.
 */
#include "support/UpdateServer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

UpdateServer::UpdateServer() {
  server_.Get("/wp-json/wp/v2/pages", [this](const httplib::Request& request, httplib::Response& response) {
    ++requests_;
    const std::lock_guard lock(mutex_);
    slugs_.push_back(request.get_param_value("slug"));
    response.status = status_;
    if (status_ == 301) response.set_header("Location", "/elsewhere");
    // Sends at most 65536 spaces a call; the library asks again until the length is reached or,
    // for the endless body, until the client is gone. Captured by copy below, because the
    // providers run after this handler has returned.
    const auto spaces = [](std::size_t length, httplib::DataSink& sink) {
      const std::string piece(std::min<std::size_t>(length, 1 << 16), ' ');
      return sink.write(piece.data(), piece.size());
    };
    switch (kind_) {
      case Body::kFixed:
        response.set_content(body_, "application/json");
        break;
      case Body::kLong:
        response.set_content_provider(
            length_, "application/json",
            [spaces](std::size_t, std::size_t length, httplib::DataSink& sink) { return spaces(length, sink); });
        break;
      case Body::kEndless:
        response.set_chunked_content_provider(
            "application/json", [spaces](std::size_t, httplib::DataSink& sink) { return spaces(1 << 16, sink); });
        break;
    }
  });
  // Binding here, before the thread starts, makes port_ known to base() and lets a failure reach
  // the caller.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

UpdateServer::~UpdateServer() {
  // Ends listen_after_bind(), without which the join would wait forever.
  server_.stop();
  thread_.join();
}

void UpdateServer::answer(int status, std::string body) {
  const std::lock_guard lock(mutex_);
  kind_ = Body::kFixed;
  status_ = status;
  body_ = std::move(body);
}

void UpdateServer::answerLong(std::size_t length) {
  const std::lock_guard lock(mutex_);
  kind_ = Body::kLong;
  status_ = 200;
  length_ = length;
}

void UpdateServer::answerEndless() {
  const std::lock_guard lock(mutex_);
  kind_ = Body::kEndless;
  status_ = 200;
}

void UpdateServer::offer(double version, const std::string& content) {
  // The higher win_version and the second page, which has no acf, have to be passed over by the
  // checker.
  const nlohmann::json pages =
      nlohmann::json::array({{{"id", 7},
                              {"slug", "quillmatteaepr"},
                              {"acf", {{"mac_version", version}, {"win_version", 9.9}, {"mac_new_content", content}}}},
                             {{"id", 8}}});
  answer(200, pages.dump());
}

std::vector<std::string> UpdateServer::slugs() const {
  const std::lock_guard lock(mutex_);
  return slugs_;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}
