// The filler's exit texts for codes 0 to 6 as code page 936 bytes, written out here
// independently of the program's own texts and of any conversion.
#pragma once
#include <string>

inline const char *const FillerExitTextsGbk[] = {
    "\xD5\xFD\xB3\xA3\xCD\xCB\xB3\xF6",
    "\xB3\xAC\xCA\xB1",
    "\xC9\xCF\xD2\xBB\xB8\xF6\xCF\xDF\xB3\xCC\xC8\xD4\xC8\xBB\xD4\xDA\xD4\xCB\xD0\xD0",
    "\xCE\xDE\xD0\xA7\xB5\xC4\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xB6\xD4\xBB\xB0\xBF\xF2\xBE\xE4\xB1\xFA",
    "\xCE\xDE\xD0\xA7\xB5\xC4\xCE\xC4\xB1\xBE\xB1\xE0\xBC\xAD\xBF\xF2",
    "\xCE\xDE\xD0\xA7\xB5\xC4\xB0\xB4\xC5\xA5",
    "\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3",
};

// The texts of the codes given, each followed by "|".
template <class Codes>
std::string FillerExitTextList(const Codes &codes) {
    std::string list;
    for (int c : codes)
        list += std::string(FillerExitTextsGbk[c]) + "|";
    return list;
}
