// The maker's site for the tests: a real HTTP server on 127.0.0.1 answering the update page
// query with a scripted status and body. Points QUILLMATTE_UPDATE_BASE at itself while it lives.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();

  void answer(int status, std::string body);
  // A page list offering `version` with `content`.
  void offer(double version, const std::string& content = "Faster keying");
  // A 200 answer of `length` spaces, declared in Content-Length and sent in pieces.
  void answerLong(std::size_t length);
  // A 200 answer in chunks of spaces without end, sent until the client stops reading.
  void answerEndless();

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }
  std::vector<std::string> slugs() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  enum class Body { kFixed, kLong, kEndless };
  Body kind_ = Body::kFixed;
  std::size_t length_ = 0;
  int status_ = 200;
  std::string body_ = "[]";
  std::vector<std::string> slugs_;
};

// Sets an environment variable for the lifetime of the object, restoring it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};
