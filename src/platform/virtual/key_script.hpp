#pragma once
// The key presses of a script (base/key_words.hpp reads them) and their schedule in a run
// on the virtual host.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/key_words.hpp"
#include "platform/virtual/virtual_host.hpp"

namespace vespera {

// The presses of a run on the virtual host: those at a time handed to the host before
// the show, those at a poll pressed just before it; and afterwards, those not pressed.
class KeySchedule {
 public:
  explicit KeySchedule(const std::vector<PlannedKey>& keys) : keys_(keys), pressed_(keys.size(), false) {}

  void press_timed(VirtualHost& host) const;
  void before_poll(VirtualHost& host, std::uint64_t poll);
  // One line for each key the run ended before: "--key 200=a was not pressed: the run
  // ended at 105.3 s".
  std::vector<std::string> not_pressed(ClockUnits now, std::uint64_t polls) const;

 private:
  const std::vector<PlannedKey>& keys_;
  std::vector<bool> pressed_;
};

}  // namespace vespera
