// SPDX-License-Identifier: GPL-2.0-or-later
// Keeping the computer awake while the queue works: the system is told that
// it is required while a task runs and the queue is not paused, and told no
// more once the queue pauses, runs dry or the front-end ends. The display may
// still turn off. The decision is made here from the engine; the request
// itself goes through t_AwakeRequest, which a front-end supplies (the system's
// on Windows, nothing on POSIX) and a test replaces by a recorder.
#pragma once
#include <memory>

class t_Engine;

// The system's request. Windows ties it to the calling thread: every call is
// made from the one thread that drives the engine.
class t_AwakeRequest {
 public:
  virtual ~t_AwakeRequest() = default;
  virtual void Require(bool required) = 0;
};

// The request of this system: SetThreadExecutionState on Windows, a request
// that does nothing on POSIX (a desktop there has its own inhibitor).
std::unique_ptr<t_AwakeRequest> SystemAwakeRequest();

// Tells the request only of changes, and withdraws it when it goes.
class t_KeepAwake {
 public:
  explicit t_KeepAwake(std::unique_ptr<t_AwakeRequest> request);
  ~t_KeepAwake();
  t_KeepAwake(const t_KeepAwake&) = delete;
  t_KeepAwake& operator=(const t_KeepAwake&) = delete;

  // After every step of the engine and every pause or resume: required while
  // the queue has work and is not paused. Between two tasks the queue still
  // has work, so the request is not dropped for the moment it takes to pick
  // the next one.
  void Follow(const t_Engine& engine);
  // The front-end stops driving the engine (the queue ran dry and its
  // after-queue action follows, or the program ends).
  void Withdraw();
  // Another request in place of the current one (tests give a recorder); the
  // current one is withdrawn first.
  void Use(std::unique_ptr<t_AwakeRequest> request);

  bool Required() const { return required_; }

 private:
  void Set(bool required);

  std::unique_ptr<t_AwakeRequest> request_;
  bool required_ = false;
};
