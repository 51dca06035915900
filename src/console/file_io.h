// Small helpers for files and devices, shared by every subsystem.
//
// Contents:
//   failureText   "NAME: reason", the form of every file and device failure
#pragma once

#include <string>
#include <string_view>

namespace brelquin {

// "NAME: reason" for an error number of a system call on NAME; an empty
// name shows as "(empty name)".
std::string failureText(std::string_view name, int errorNumber);

}  // namespace brelquin
