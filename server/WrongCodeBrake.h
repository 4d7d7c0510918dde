#pragma once
// The brake on guessing class codes: an address that sent 5 wrong codes
// within 10 minutes gets every further wrong code refused for a while (30
// seconds at first, twice as long each time it goes on, at most 15
// minutes). A right code is never braked: the brake is only asked about
// wrong ones. With the store, the brake is kept in the database and holds
// for every server that shares it.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace rs {

class ClassStore;

class WrongCodeBrake {
 public:
  // The wall clock: servers on one database share its times.
  using Clock = std::chrono::system_clock;
  static constexpr int kFreeWrongCodes = 5;
  static constexpr std::chrono::seconds kWindow{600};
  static constexpr std::chrono::seconds kFirstWait{30};
  static constexpr std::chrono::seconds kLongestWait{900};
  // Addresses kept at most; beyond it the quietest are forgotten first.
  static constexpr std::size_t kMostAddresses = 10000;

  // `now`: the clock (the tests give their own). Without a store, the
  // brake lives in this server's memory.
  explicit WrongCodeBrake(std::function<Clock::time_point()> now = Clock::now);
  explicit WrongCodeBrake(ClassStore& store, std::function<Clock::time_point()> now = Clock::now);

  // Notes a wrong code from `address`: 0 when it is answered as wrong
  // (404), else the seconds the address must wait (429, Retry-After).
  long WrongCode(const std::string& address);

 private:
  struct Address {
    std::deque<Clock::time_point> wrong;  // within the window
    Clock::time_point until{};            // braked until then
    std::chrono::seconds wait{0};         // the last brake's length
  };
  void Forget(Clock::time_point now);
  // The brake on one address at `now`: what WrongCode answers.
  static long Brake(Address& a, Clock::time_point now);
  // An address's brake as the store keeps it, and back (false: unreadable).
  static std::string Written(const Address& a);
  static bool Read(const std::string& text, Address& a);

  ClassStore* store_ = nullptr;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::unordered_map<std::string, Address> addresses_;
};

}  // namespace rs
