// The description of a regular expression that does not compile, as a script sees it
// (a monitor's pattern-error notice, window.EnumControl's console message).
#pragma once
#include <boost/regex.hpp>

#include <string>

// The library's description of the error. It quotes up to ten bytes of the pattern on
// each side of the place of the error, counted in bytes; a quote that would begin or
// end inside a two-byte character of code page 936 takes that whole character.
std::string PatternErrorDescription(const std::string &pattern, const boost::regex_error &error);
