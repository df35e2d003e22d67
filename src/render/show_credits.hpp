#pragma once
// The show's own credits, as captures and the contact sheet name it: its title as its
// screen spells it, the group that presents it, and the year of its party.
namespace vespera {

inline constexpr const char* show_title = "1ST VeSPeRa";
inline constexpr const char* show_group = "MoRaVeLuNe";
inline constexpr int show_year = 1995;

}  // namespace vespera
