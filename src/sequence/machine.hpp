#pragma once
// Everything the script reaches: the services and the state records they own.
#include "host/host.hpp"
#include "music/player.hpp"
#include "screen/screen.hpp"
#include "system/system.hpp"

namespace vespera {

// Told when each scene of the show starts and ends (the renderer's shots and trace).
class SceneObserver {
 public:
  virtual ~SceneObserver() = default;
  virtual void scene_started(const char* name) = 0;
  virtual void scene_ended(const char* name) = 0;
};

struct Machine {
  explicit Machine(Host& host) : host(host), player(host), system(host, screen, player) {
    screen.time = &host.time;
    screen.display = &host.display;
  }
  // The host outlives the machine, and its tick thread may still run: it must not
  // reach the system or the player once they go, whether or not run_shutdown has run.
  ~Machine() { host.time.detach(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host;
  Screen screen{};
  MusicPlayer player;
  System system;
  SceneObserver* scene_observer = nullptr;
  bool quit = false;  // the viewer quit with Escape: the quit path ran
};

}  // namespace vespera
