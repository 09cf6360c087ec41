// Descriptions of bad patterns whose quote of the pattern keeps whole characters.
#include "automation/pattern_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char Here[] = ">>>HERE>>>";
constexpr size_t HereLength = sizeof Here - 1;

// The offsets at which the characters of a code page 936 text begin, and its length.
std::vector<size_t> CharacterStarts(const std::string &text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        unsigned char c = static_cast<unsigned char>(text[at]);
        at += c >= 0x81 && c <= 0xFE && at + 1 < text.size() ? 2 : 1;
    }
    starts.push_back(text.size());
    return starts;
}

// The first character boundary at or after `at`.
size_t BoundaryFrom(const std::vector<size_t> &starts, size_t at) {
    return *std::lower_bound(starts.begin(), starts.end(), at);
}

// The last character boundary at or before `at`.
size_t BoundaryUpTo(const std::vector<size_t> &starts, size_t at) {
    return *(std::upper_bound(starts.begin(), starts.end(), at) - 1);
}

}  // namespace

std::string PatternErrorDescription(const std::string &pattern, const boost::regex_error &error) {
    std::string what = error.what();
    // The quote closes the description: "...expression: '" or "...expression fragment:
    // '" before it, HERE at the place of the error, "'." after it.
    size_t here = what.rfind(Here), from = 0;
    for (const char *lead : {"expression: '", "expression fragment: '"}) {
        size_t found = here == std::string::npos ? std::string::npos : what.rfind(lead, here);
        if (found != std::string::npos)
            from = std::max(from, found + strlen(lead));
    }
    std::ptrdiff_t at = error.position();
    if (!from || what.size() < here + HereLength + 2 || what.compare(what.size() - 2, 2, "'.") != 0 || at < 0 ||
        static_cast<size_t>(at) > pattern.size())
        return what;
    size_t position = static_cast<size_t>(at);
    size_t before = here - from, after = what.size() - 2 - (here + HereLength);
    // Only a quote that is the pattern's own bytes around the error is mended.
    if (before > position || position + after > pattern.size() ||
        pattern.compare(position - before, before, what, from, before) != 0 ||
        pattern.compare(position, after, what, here + HereLength, after) != 0)
        return what;
    std::vector<size_t> starts = CharacterStarts(pattern);
    size_t first = BoundaryUpTo(starts, position - before);
    size_t mark = BoundaryFrom(starts, position);
    size_t last = BoundaryFrom(starts, position + after);
    return what.substr(0, from) + pattern.substr(first, mark - first) + Here + pattern.substr(mark, last - mark) + "'.";
}
