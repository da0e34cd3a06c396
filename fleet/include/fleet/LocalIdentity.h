#pragma once
// Who made a page, for the reader of a handover report: this computer's
// name and the name of the user logged in, in UTF-8.

#include <string>

namespace fleet {

std::string computerName();  // empty when the system does not say
std::string userName();      // empty when the system does not say

}  // namespace fleet
