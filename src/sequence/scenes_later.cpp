// Scenes still to be built: each is empty until its turn comes.
#include "sequence/intro.hpp"

namespace vespera {

void logo_and_credits(Machine&) {}
void greetings_and_farewell(Machine&) {}

}  // namespace vespera
