/*
 * Picks the fixed German CP437 text that System::fail reports for an error number.
 */
#include "system/error_report.hpp"

namespace vespera {

Caption error_message(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::illegal_function_call: return "Unzulässiger Funktionsaufruf"_cp;
    case ErrorNumber::overflow: return "Überlauf"_cp;
    case ErrorNumber::out_of_memory: return "Speicherkapazität reicht nicht aus"_cp;
    case ErrorNumber::type_mismatch: return "Unverträgliche Datentypen"_cp;
  }
  // A number that matches no case, say 9 from a cast, still gets a message.
  return "Unzulässiger Funktionsaufruf"_cp;
}

}  // namespace vespera
