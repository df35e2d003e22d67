#pragma once
// The show's four tunes, as music strings.
#include <string_view>

namespace vespera::tunes {

// Played twice on the party screen, in the foreground.
inline constexpr std::string_view jingle = "O4T255C<A>C<GDGC";

// The first long tune; it switches the music to the background and to staccato.
inline constexpr std::string_view first_tune =
    "mbmst255O3MBL12T255C16D16EGGAGEC.D16EEDCD4.C16D16EGG.A16GEC.D16EEDDC4P8C16D16EGGAGEC.D16EEDCD4.C16D16EGGAGEC."
    "D16EED.D16C4.P8F4F4AA4AGGECD4.C16D16EGGAGEC.D16EEDDC4.";

// The star's tune.
inline constexpr std::string_view star_tune = "T180 o2 P2 P8 L8 GGG L2 E- P24 P8 L8 FFF L2 D";

// The closing arpeggio.
inline constexpr std::string_view arpeggio = "T255CEGP2CEGEP2C64E64C64E64C64E64C64E64C64E64C64E64C64E64C64";

}  // namespace vespera::tunes
