// Scenes still to be built: each is empty until its turn comes.
#include "sequence/intro.hpp"

namespace vespera {

void color_sweeps(Machine&) {}
void first_tune(Machine&) {}
void between_parts(Machine&) {}
void lucky_star(Machine&) {}
void logo_and_credits(Machine&) {}
void greetings_and_farewell(Machine&) {}

}  // namespace vespera
